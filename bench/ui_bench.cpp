// In-process timings of the main window through real events: a mouse click on
// `calc` until the result boxes hold their counts, and one key press
// in `exp`; each beside a floor of bare Qt widgets doing the least the same
// event must do. Also checks that 100,000 Calculates leave memory where it was.
// Prints one JSON object on standard output for halvex-bench. Under
// valgrind --tool=callgrind --collect-atstart=no, `instructions` counts one
// Calculate and its floor, each in a dump of its own.
#include "form1.h"
#include "skill.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <random>
#include <string>
#include <unistd.h>
#include <valgrind/callgrind.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Inputs {
    QString exp;
    QString lvl;
};

// The median and the tail of times in microseconds.
QJsonObject Summary(std::vector<double> samples)
{
    if (samples.empty()) {
        return QJsonObject{{"n", 0}};
    }
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) {
        const auto i = static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1));
        return samples[i];
    };
    return QJsonObject{{"n", static_cast<qint64>(samples.size())},
                       {"median", at(0.5)},
                       {"p90", at(0.9)},
                       {"p99", at(0.99)},
                       {"max", samples.back()}};
}

template <typename F> double Micros(F&& f)
{
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

qint64 ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

qint64 HeapInUseBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<qint64>(info.uordblks + info.hblkhd);
}

// Random inputs for which Calculate produces results: any experience below
// the level-99 total and a desired level above the level it reaches.
std::vector<Inputs> RandomValidInputs(std::size_t count)
{
    ExpTable table{};
    LoadExpTable(ExpTableTextByRule(), table);
    std::mt19937 random(20240607);
    std::uniform_int_distribution<std::int32_t> anyExp(0, table.back() - 1);
    std::vector<Inputs> inputs;
    inputs.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t exp = anyExp(random);
        const std::int32_t level = LevelForExp(table, exp);
        std::uniform_int_distribution<std::int32_t> above(level + 1, kMaxLevel);
        inputs.push_back({QString::number(exp), QString::number(above(random))});
    }
    return inputs;
}

// What one set of results shows: the level, then the counts and colours in box order.
struct Results {
    std::array<QString, 1 + kRuneKindCount> texts;
    RuneColours colours;
};

Results ResultsFor(std::int32_t exp, std::int32_t desiredLvl)
{
    ExpTable table{};
    LoadExpTable(ExpTableTextByRule(), table);
    const std::int32_t curLvl = LevelForExp(table, exp);
    const std::int32_t needed = ExpNeeded(table, desiredLvl, exp);
    Results results{{QString::number(curLvl)}, ColourRunes(curLvl, desiredLvl, false)};
    for (std::size_t i = 0; i < kRuneKinds.size(); ++i) {
        results.texts[i + 1] = QString::number(RunesNeeded(needed, kRuneKinds[i].expEach));
    }
    return results;
}

// The least any click-to-results command costs in Qt: a bare button whose
// handler writes the finished results, texts and text colours, once into bare
// line edits of the same fonts, taking turns between two sets so that every
// click changes what is shown, as a Calculate does.
class FloorWindow : public QWidget {
  public:
    FloorWindow() : sets{ResultsFor(1000, 20), ResultsFor(5000000, 95)}
    {
        auto* layout = new QVBoxLayout(this);
        button = new QPushButton(QStringLiteral("Calculate"), this);
        layout->addWidget(button);
        bare = new QPushButton(QStringLiteral("Calculate"), this);
        layout->addWidget(bare);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPointSizeF(13.5);
        for (QLineEdit*& box : boxes) {
            box = new QLineEdit(this);
            box->setReadOnly(true);
            box->setFont(font);
            box->setAlignment(Qt::AlignCenter);
            layout->addWidget(box);
        }
        typing = new QLineEdit(this);
        font.setPointSizeF(12);
        typing->setFont(font);
        typing->setAlignment(Qt::AlignCenter);
        layout->addWidget(typing);
        connect(button, &QPushButton::clicked, this, &FloorWindow::ShowNextResults);
    }

    // The floor of one Calculate's instructions: the final texts written into
    // the boxes, nothing else.
    void WriteTexts(const Results& results)
    {
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            boxes[i]->setText(results.texts[i]);
        }
    }

    void ShowNextResults() { ShowResults(sets[shown++ % sets.size()]); }

    // Texts and text colours, each colour set only where it changes.
    void ShowResults(const Results& results)
    {
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            boxes[i]->setText(results.texts[i]);
            if (i > 0) {
                const Rgb rgb = RgbOf(results.colours[i - 1]);
                const QColor colour(rgb.red, rgb.green, rgb.blue);
                if (boxes[i]->palette().color(QPalette::Text) != colour) {
                    QPalette palette = boxes[i]->palette();
                    palette.setColor(QPalette::Text, colour);
                    boxes[i]->setPalette(palette);
                }
            }
        }
    }

    std::array<Results, 2> sets;
    std::size_t shown = 0;
    QPushButton* button = nullptr;
    QPushButton* bare = nullptr; // connected to nothing: the cost of the click alone
    std::array<QLineEdit*, 1 + kRuneKindCount> boxes{}; // the level, then the counts
    QLineEdit* typing = nullptr;
};

class Bench {
  public:
    explicit Bench(Form1& form) : form(form)
    {
        calc = form.findChild<QPushButton*>(QStringLiteral("calc"));
        exp = form.findChild<QLineEdit*>(QStringLiteral("exp"));
        lvl = form.findChild<QLineEdit*>(QStringLiteral("lvl"));
        for (std::size_t i = 0; i < kRuneKinds.size(); ++i) {
            results[i] = form.findChild<QLineEdit*>(QString::fromUtf8(
                kRuneKinds[i].box.data(), static_cast<qsizetype>(kRuneKinds[i].box.size())));
        }
    }

    void SetInputs(const Inputs& in)
    {
        exp->setText(in.exp);
        lvl->setText(in.lvl);
    }

    double Click(const Inputs& in)
    {
        SetInputs(in);
        QCoreApplication::processEvents(); // paints of the last run fall outside the timing
        return Micros([&] { QTest::mouseClick(calc, Qt::LeftButton); });
    }

    // The command alone, without the button's press and release.
    double Direct(const Inputs& in)
    {
        SetInputs(in);
        QCoreApplication::processEvents();
        return Micros([&] { form.Calculate(); });
    }

    // The click and the repaint of the window that the user then sees.
    double ClickAndPaint(const Inputs& in)
    {
        SetInputs(in);
        QCoreApplication::processEvents();
        return Micros([&] {
            QTest::mouseClick(calc, Qt::LeftButton);
            QCoreApplication::processEvents();
        });
    }

    bool AllFilled() const
    {
        return std::all_of(results.begin(), results.end(),
                           [](const QLineEdit* box) { return !box->text().isEmpty(); });
    }

    double KeyPress(int digit)
    {
        if (exp->text().size() >= 8) {
            exp->clear();
        }
        return Micros([&] { QTest::keyClick(exp, static_cast<char>('0' + digit)); });
    }

    Form1& form;
    QPushButton* calc = nullptr;
    QLineEdit* exp = nullptr;
    QLineEdit* lvl = nullptr;
    std::array<QLineEdit*, kRuneKindCount> results{};
};

double FloorClick(QPushButton* button)
{
    QCoreApplication::processEvents();
    return Micros([&] { QTest::mouseClick(button, Qt::LeftButton); });
}

double FloorKeyPress(FloorWindow& floor, int digit)
{
    if (floor.typing->text().size() >= 8) {
        floor.typing->clear();
    }
    return Micros([&] { QTest::keyClick(floor.typing, static_cast<char>('0' + digit)); });
}

// Any message box means a Calculate produced no results: note it and close
// it, so that a broken command shows in the table instead of hanging the run.
class MessageBoxWatchdog : public QObject {
  public:
    MessageBoxWatchdog()
    {
        timer.setInterval(0);
        connect(&timer, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                message = box->text();
                box->done(QMessageBox::Ok);
            }
        });
        timer.start();
    }

    QString message;

  private:
    QTimer timer;
};

QString Failure(const Bench& bench, const MessageBoxWatchdog& watchdog, const Inputs& in)
{
    const QString inputs = QStringLiteral("Calculate with %1 and %2 ").arg(in.exp, in.lvl);
    if (!watchdog.message.isEmpty()) {
        return inputs + QStringLiteral("showed \"%1\"").arg(watchdog.message);
    }
    if (!bench.AllFilled()) {
        return inputs + QStringLiteral("left result boxes empty");
    }
    return {};
}

void MeasureClicks(Bench& bench, FloorWindow& floor, int runs, QJsonObject& out)
{
    const MessageBoxWatchdog watchdog;
    const Inputs defaults{QStringLiteral("1000"), QStringLiteral("20")};
    const std::vector<Inputs> random =
        RandomValidInputs(static_cast<std::size_t>(std::max(runs, 200)));
    std::vector<double> atDefaults, atRandom, painted, atFloor, bareClick, direct;
    for (int i = -200; i < runs; ++i) { // the first 200 warm caches, glyphs and allocator
        const Inputs& any = random[static_cast<std::size_t>(std::abs(i)) % random.size()];
        const double d = bench.Click(defaults);
        if (const QString failure = Failure(bench, watchdog, defaults); !failure.isEmpty()) {
            out["calculate_error"] = failure;
            return;
        }
        const double r = bench.Click(any);
        if (const QString failure = Failure(bench, watchdog, any); !failure.isEmpty()) {
            out["calculate_error"] = failure;
            return;
        }
        const double f = FloorClick(floor.button);
        const double b = FloorClick(floor.bare);
        const double c = bench.Direct(defaults);
        const double p = bench.ClickAndPaint(any);
        if (i >= 0) {
            atDefaults.push_back(d);
            atRandom.push_back(r);
            atFloor.push_back(f);
            bareClick.push_back(b);
            direct.push_back(c);
            painted.push_back(p);
        }
    }
    out["calculate_default"] = Summary(atDefaults);
    out["calculate_random"] = Summary(atRandom);
    out["calculate_floor"] = Summary(atFloor);
    out["click_bare"] = Summary(bareClick);
    out["calculate_direct"] = Summary(direct);
    out["calculate_painted"] = Summary(painted);
}

// Resident set and heap in use at 11 checkpoints over `runs` clicks on calc,
// each followed by its repaint, after a warm-up of up to 5,000: the first
// before the first click, then one after each tenth.
void MeasureGrowth(Bench& bench, int runs, QJsonObject& out)
{
    const MessageBoxWatchdog watchdog;
    const std::vector<Inputs> random = RandomValidInputs(1024);
    auto calculate = [&](int i) {
        const Inputs& in = random[static_cast<std::size_t>(std::abs(i)) % random.size()];
        bench.SetInputs(in);
        QTest::mouseClick(bench.calc, Qt::LeftButton);
        QCoreApplication::processEvents();
        return Failure(bench, watchdog, in);
    };
    constexpr int kIntervals = 10;
    const int warmUp = std::min(runs, 5000);
    QJsonArray done, resident, heap;
    auto checkpoint = [&](int calculates) {
        QCoreApplication::processEvents();
        done.append(calculates);
        resident.append(ResidentKiB());
        heap.append(HeapInUseBytes());
    };
    for (int i = -warmUp; i < runs; ++i) {
        if (i == 0) {
            checkpoint(0);
        }
        if (const QString failure = calculate(i); !failure.isEmpty()) {
            out["calculate_error"] = failure;
            return;
        }
        if (const int next = i + 1;
            next > 0 && next % std::max(1, runs / kIntervals) == 0 && done.size() <= kIntervals) {
            checkpoint(next);
        }
    }
    out["growth"] = QJsonObject{
        {"runs", runs}, {"calculates", done}, {"resident_kib", resident}, {"heap_bytes", heap}};
}

// Each box types with its window active and itself focused, in blocks that
// take turns so that drift hits both alike.
void MeasureKeys(Bench& bench, FloorWindow& floor, int runs, QJsonObject& out)
{
    auto focus = [](QLineEdit* box) {
        // The X server has no window manager here: Qt gives the window the
        // input focus itself.
        box->window()->activateWindow();
        box->setFocus();
        return QTest::qWaitForWindowActive(box->window()) && box->hasFocus();
    };
    std::vector<double> keys, floorKeys;
    const int block = 500;
    for (int done = -block; done < runs; done += block) { // the first block warms up
        if (!focus(bench.exp)) {
            out["key_error"] = QStringLiteral("exp never got the focus");
            return;
        }
        for (int i = 0; i < block; ++i) {
            const double t = bench.KeyPress(1 + i % 9);
            if (done >= 0) {
                keys.push_back(t);
            }
        }
        QCoreApplication::processEvents();
        if (!focus(floor.typing)) {
            out["key_error"] = QStringLiteral("the floor's box never got the focus");
            return;
        }
        for (int i = 0; i < block; ++i) {
            const double t = FloorKeyPress(floor, 1 + i % 9);
            if (done >= 0) {
                floorKeys.push_back(t);
            }
        }
        QCoreApplication::processEvents();
    }
    out["key_press"] = Summary(keys);
    out["key_floor"] = Summary(floorKeys);
}

// One Calculate with 1000 and 20 and its floor, writing the same
// texts into bare line edits (and, for information, the same texts with their
// colours), each counted by callgrind over `runs` turns and
// dumped on its own. Every counted turn follows one with other results, so
// that each changes what the boxes show, as a user's Calculate does.
void CountInstructions(Bench& bench, FloorWindow& floor, int runs, QJsonObject& out)
{
    const MessageBoxWatchdog watchdog;
    const Inputs defaults{QStringLiteral("1000"), QStringLiteral("20")};
    const Inputs other{QStringLiteral("5000000"), QStringLiteral("95")};
    for (int i = -20; i < runs; ++i) { // the first turns fill the caches
        bench.SetInputs(other);
        bench.form.Calculate();
        bench.SetInputs(defaults);
        QCoreApplication::processEvents();
        if (i >= 0) {
            CALLGRIND_TOGGLE_COLLECT;
        }
        bench.form.Calculate();
        if (i >= 0) {
            CALLGRIND_TOGGLE_COLLECT;
        }
        if (const QString failure = Failure(bench, watchdog, defaults); !failure.isEmpty()) {
            out["calculate_error"] = failure;
            return;
        }
        QCoreApplication::processEvents();
    }
    CALLGRIND_DUMP_STATS_AT("calculate");
    for (int i = -20; i < runs; ++i) {
        floor.WriteTexts(floor.sets[1]);
        QCoreApplication::processEvents();
        if (i >= 0) {
            CALLGRIND_TOGGLE_COLLECT;
        }
        floor.WriteTexts(floor.sets[0]);
        if (i >= 0) {
            CALLGRIND_TOGGLE_COLLECT;
        }
        QCoreApplication::processEvents();
    }
    CALLGRIND_DUMP_STATS_AT("floor");
    for (int i = -20; i < runs; ++i) {
        floor.ShowResults(floor.sets[1]);
        QCoreApplication::processEvents();
        if (i >= 0) {
            CALLGRIND_TOGGLE_COLLECT;
        }
        floor.ShowResults(floor.sets[0]);
        if (i >= 0) {
            CALLGRIND_TOGGLE_COLLECT;
        }
        QCoreApplication::processEvents();
    }
    CALLGRIND_DUMP_STATS_AT("coloured floor");
    out["instruction_runs"] = runs;
}

} // namespace

// bench_ui timings RUNS: clicks and key presses; bench_ui memory RUNS: growth;
// bench_ui instructions RUNS: under callgrind, one Calculate and its floor.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString mode = args.value(1);
    const bool memory = mode == QLatin1String("memory");
    const int runs = args.size() > 2 ? args[2].toInt() : (memory ? 100000 : 5000);

    Form1 form;
    form.Load();
    FloorWindow floor;
    floor.move(form.geometry().topRight() + QPoint(20, 0));
    floor.show();
    QJsonObject out;
    if (!QTest::qWaitForWindowExposed(&form) || !QTest::qWaitForWindowExposed(&floor)) {
        out["error"] = QStringLiteral("the windows were never shown");
    } else {
        Bench bench(form);
        if (memory) {
            MeasureGrowth(bench, runs, out);
        } else if (mode == QLatin1String("instructions")) {
            CountInstructions(bench, floor, runs, out);
        } else {
            MeasureClicks(bench, floor, runs, out);
            MeasureKeys(bench, floor, runs, out);
        }
    }
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    // Leave without the close handler: the benchmark must not write info.dat.
    ::_exit(0);
}
