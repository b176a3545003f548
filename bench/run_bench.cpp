// Runs every benchmark of the Halvex Calculator and prints one table: each
// figure beside its floor, measured in the same run, with the ratio and the
// target. Needs an X display (make bench starts one with xvfb-run).
//   halvex-bench [start-up runs of each program] [click and key runs] [Calculates for memory]
//                [start-up runs of each program under callgrind]
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Starts the programs under test, reads back what they report and collects one table row per
// figure, with its floor, ratio and target. Whole-program start-up is timed through a stamp file
// that the first-paint plugin writes, instruction counts come from callgrind dumps, and the other
// timings and the memory figures come as JSON. Each Add...Rows function turns one such source into
// rows, and a source that gives no result becomes a row marked as not met, so the rest still runs.
// main sets the environment and working directory first, because the child processes inherit both,
// and prints the table last.
extern char** environ;

namespace {

// One start of one program: the time from just before the spawn to the stamp of its first paint,
// and the peak resident set the kernel reports once it has ended.
struct StartUp {
    double millis = 0;
    double peakMiB = 0;
};

// Takes its own copy, so sorting leaves the caller's samples in order. The list must not be empty:
// n = 0 would index below the start, which is why callers test for empty first.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // An even count averages the two middle values: for 4 samples these are values[1] and
    // values[2].
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The same clock the first-paint plugin stamps with. On Linux its zero point is shared by all
// processes, so a reading taken here can be subtracted from one taken in the child.
qint64 SteadyNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The environment of a program under test: the X11 platform and the
// first-paint plugin, which ends it right after its first paint.
std::vector<QByteArray> FirstPaintEnvironment(const QString& stampFile)
{
    std::vector<QByteArray> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const QByteArray entry(*e);
        // Inherited settings of these three variables are dropped before the new ones are
        // appended; with two entries of one name, which one the child sees would depend on how it
        // searches the list.
        if (!entry.startsWith("QT_QPA_GENERIC_PLUGINS=") && !entry.startsWith("QT_PLUGIN_PATH=") &&
            !entry.startsWith("QT_QPA_PLATFORM=")) {
            env.push_back(entry);
        }
    }
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("QT_PLUGIN_PATH=" HALVEX_BENCH_PLUGIN_DIR);
    // Qt splits this value at the colon: the part before it is the key the plugin compares, the
    // part after it reaches the plugin as the path of the stamp file.
    env.push_back("QT_QPA_GENERIC_PLUGINS=halvexfirstpaint:" + stampFile.toLocal8Bit());
    return env;
}

// Starts `program` with the first-paint plugin and waits for it to end by
// itself: from just before the process exists to the end of its first paint,
// and its peak resident set.
std::optional<StartUp> MeasureStartUp(const QByteArray& program, const QString& stampFile)
{
    // Without this, a program that ends without painting could be credited with the stamp of the
    // run before.
    QFile::remove(stampFile);
    std::vector<QByteArray> env = FirstPaintEnvironment(stampFile);
    // envp holds bare pointers into the buffers of env, so env must stay alive and unchanged until
    // the spawn has returned. The closing null marks the end of the list.
    std::vector<char*> envp;
    for (QByteArray& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    // argv needs writable characters, so the path is copied rather than cast.
    QByteArray path = program;
    char* argv[] = {path.data(), nullptr};

    // Read before the spawn, so that creating the process and loading its libraries count as
    // start-up.
    const qint64 start = SteadyNanos();
    pid_t pid = 0;
    // posix_spawn returns an error number instead of setting errno; anything but 0 means there is
    // no child to wait for.
    if (posix_spawn(&pid, path.constData(), nullptr, nullptr, argv, envp.data()) != 0) {
        return std::nullopt;
    }
    int status = 0;
    struct rusage usage = {};
    // wait4 returns 0 while the child still runs, and on its end fills in both the exit status and
    // the resource usage of this one child. Polling each millisecond doesn't blur the result, as
    // the end time comes from the stamp and not from this loop.
    for (int waited = 0; wait4(pid, &status, WNOHANG, &usage) == 0; ++waited) {
        if (waited > 60000) { // a minute: it never painted
            kill(pid, SIGKILL);
            // A blocking wait after the kill collects the child, so no zombie stays behind for the
            // rounds that follow.
            wait4(pid, &status, 0, &usage);
            return std::nullopt;
        }
        usleep(1000);
    }
    QFile stamp(stampFile);
    // The plugin leaves with status 0 after writing the stamp, so a signal, another status or a
    // missing stamp all mean that no first paint was recorded.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !stamp.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const qint64 painted = stamp.readAll().toLongLong();
    // Nanoseconds become milliseconds. Linux gives ru_maxrss in KiB, so 51200 becomes 50 MiB.
    return StartUp{static_cast<double>(painted - start) / 1e6,
                   static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// Runs a benchmark that prints its results as one JSON line; what it says on
// the way is shown only when no result comes.
QJsonObject RunJson(const QString& program, const QStringList& args,
                    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    const bool finished = process.waitForFinished(10 * 60 * 1000);
    // Only the last line is parsed, so anything printed before the result does no harm. Splitting
    // empty output still yields one empty element, which keeps last() valid; it then fails to
    // parse and takes the error path.
    const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
    const QJsonDocument doc = QJsonDocument::fromJson(lines.last());
    if (!finished || !doc.isObject()) {
        process.kill();
        std::fputs(process.readAllStandardError().constData(), stderr);
        // The failure is returned in the shape bench_ui itself uses, an object with an "error"
        // text, so the row functions need only one test for both.
        return QJsonObject{
            {"error", QFileInfo(program).fileName() + QStringLiteral(" gave no result")}};
    }
    return doc.object();
}

// Medians of the Google Benchmark repetitions, in microseconds, by benchmark name.
QJsonObject RunArithmetic(const QString& outFile)
{
    QProcess process;
    // Its own notes (the CPU, the library's build type) would only clutter the table.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // With the channels merged, this discards standard error as well. The results are not lost, as
    // they go to the file given by --benchmark_out.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral(HALVEX_BENCH_ARITHMETIC),
                  {QStringLiteral("--benchmark_repetitions=9"),
                   QStringLiteral("--benchmark_min_time=0.2"),
                   QStringLiteral("--benchmark_out_format=json"),
                   QStringLiteral("--benchmark_out=") + outFile});
    process.waitForFinished(5 * 60 * 1000);
    QFile file(outFile);
    QJsonObject medians;
    if (!file.open(QIODevice::ReadOnly)) {
        // An empty object is the sign of failure that AddArithmeticRows looks for.
        return medians;
    }
    const QJsonArray runs =
        QJsonDocument::fromJson(file.readAll()).object()["benchmarks"].toArray();
    for (const QJsonValue& value : runs) {
        const QJsonObject run = value.toObject();
        // With repetitions the file holds each single run and several aggregates; only the median
        // aggregate is kept. Its run_name is the plain benchmark name without a suffix, which
        // makes it usable as the key.
        if (run["aggregate_name"].toString() != QLatin1String("median")) {
            continue;
        }
        const QString unit = run["time_unit"].toString();
        // Converts to microseconds: 250 ns becomes 0.25, and a unit other than ns or us is taken
        // as milliseconds.
        const double scale = unit == QLatin1String("ns")   ? 1e-3
                             : unit == QLatin1String("us") ? 1
                                                           : 1e3;
        medians[run["run_name"].toString()] = run["real_time"].toDouble() * scale;
    }
    return medians;
}

// Instruction counts by callgrind: `program` runs under valgrind and each
// dump it writes (the end of the program, or a client request naming it)
// gives its total, by the dump's trigger ("Program termination" or the name).
QHash<QString, qint64> CountInstructions(const QString& program, const QStringList& args,
                                         const QProcessEnvironment& env, const QString& outFile,
                                         bool collectAtStart)
{
    const QFileInfo out(outFile);
    // Callgrind adds suffixes to the file name when a program dumps more than once, so the results
    // are read by wildcard below. Dumps of an earlier call with the same name must go first, or
    // their totals would be mixed in.
    for (const QString& old : out.dir().entryList({out.fileName() + QLatin1Char('*')})) {
        out.dir().remove(old);
    }
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(QProcess::nullDevice());
    QStringList valgrind{QStringLiteral("--tool=callgrind"),
                         QStringLiteral("--callgrind-out-file=") + outFile};
    // Counting then starts switched off, and only the stretches the program brackets with
    // CALLGRIND_TOGGLE_COLLECT add to the totals.
    if (!collectAtStart) {
        valgrind.append(QStringLiteral("--collect-atstart=no"));
    }
    process.start(QStringLiteral("valgrind"), valgrind + QStringList{program} + args);
    process.waitForFinished(5 * 60 * 1000);
    QHash<QString, qint64> totals;
    for (const QString& name : out.dir().entryList({out.fileName() + QLatin1Char('*')})) {
        QFile dump(out.dir().filePath(name));
        if (!dump.open(QIODevice::ReadOnly)) {
            continue;
        }
        QString trigger;
        // Within a dump the trigger line comes before the totals line, so the name is known when
        // the total is stored. "desc: Trigger: Client Request: floor" gives the key "floor". Two
        // dumps with one trigger would leave only the later one read.
        for (const QByteArray& line : dump.readAll().split('\n')) {
            if (line.startsWith("desc: Trigger: ")) {
                trigger =
                    QString::fromUtf8(line.mid(15)).remove(QStringLiteral("Client Request: "));
            } else if (line.startsWith("totals: ")) {
                totals[trigger] = line.mid(8).trimmed().toLongLong();
            }
        }
    }
    // Stays empty when valgrind could not be started; callers look totals up with value(), which
    // gives 0 for a missing name, and treat that as failure.
    return totals;
}

// Fixed notation with a set number of decimals, never an exponent, so figures in one column
// compare by eye.
QString Fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// Gathers rows as ready-made text and prints them in the order added, as a Markdown table. Nothing
// is printed before Print, because a column's width depends on its longest cell in every row.
class Table {
  public:
    void Row(const QString& figure, const QString& measured, const QString& floor,
             const QString& ratio, const QString& target, const QString& met)
    {
        // Every row has six cells, matching the six headings; Print indexes rows by heading and
        // relies on this.
        rows.append(QStringList{figure, measured, floor, ratio, target, met});
    }

    void Print() const
    {
        const QStringList head{"figure", "measured", "floor", "ratio", "target", "met"};
        std::vector<qsizetype> widths;
        for (qsizetype c = 0; c < head.size(); ++c) {
            qsizetype w = head[c].size();
            for (const QStringList& row : rows) {
                w = std::max(w, row[c].size());
            }
            widths.push_back(w);
        }
        // Pads each cell to its column's width, so it may run only after widths has been filled.
        auto line = [&](const QStringList& cells) {
            QString text = QStringLiteral("|");
            for (qsizetype c = 0; c < cells.size(); ++c) {
                text += QLatin1Char(' ') +
                        cells[c].leftJustified(widths[static_cast<std::size_t>(c)]) +
                        QStringLiteral(" |");
            }
            std::printf("%s\n", qPrintable(text));
        };
        line(head);
        // The line of dashes under the headings is what makes Markdown read the rows as a table.
        QStringList rule;
        for (qsizetype w : widths) {
            rule.append(QString(w, QLatin1Char('-')));
        }
        line(rule);
        for (const QStringList& row : rows) {
            line(row);
        }
    }

  private:
    QList<QStringList> rows;
};

// The asterisks make a missed target bold in Markdown. Rows given only for information pass an
// empty text instead.
QString Met(bool met)
{
    return met ? QStringLiteral("yes") : QStringLiteral("**no**");
}

QString CpuModel()
{
    QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
    if (cpuinfo.open(QIODevice::ReadOnly)) {
        // The first "model name" line stands for the whole machine, as each logical CPU repeats
        // it. Some architectures have no such line, and then the fallback below is used.
        for (const QByteArray& line : cpuinfo.readAll().split('\n')) {
            if (line.startsWith("model name")) {
                return QString::fromLocal8Bit(line.mid(line.indexOf(':') + 1).trimmed());
            }
        }
    }
    return QStringLiteral("unknown CPU");
}

// Runs program and floor in turn, so that a slow drift of the machine touches both alike, and
// compares their medians.
void AddStartUpRows(Table& table, int runs, const QString& stampFile)
{
    std::vector<double> appMs, floorMs, appMiB, floorMiB;
    int failures = 0;
    for (int i = -2; i < runs; ++i) { // two rounds warm the page cache
        const auto app = MeasureStartUp(HALVEX_BENCH_PROGRAM, stampFile);
        const auto floor = MeasureStartUp(HALVEX_BENCH_FLOOR, stampFile);
        // A round counts only when both starts succeeded, so both medians rest on the same rounds.
        // A failed warm-up round is included in the failure count too.
        if (!app || !floor) {
            ++failures;
            continue;
        }
        if (i >= 0) {
            appMs.push_back(app->millis);
            floorMs.push_back(floor->millis);
            appMiB.push_back(app->peakMiB);
            floorMiB.push_back(floor->peakMiB);
        }
    }
    // Also keeps Median from being called without samples.
    if (appMs.empty()) {
        table.Row("start-up to first paint", "failed", "", "", "<= 1.15 x floor", Met(false));
        return;
    }
    const QString n =
        QStringLiteral(" (median of %1").arg(appMs.size()) +
        (failures ? QStringLiteral(", %1 failed)").arg(failures) : QStringLiteral(")"));
    const double t = Median(appMs), tf = Median(floorMs);
    // The verdict uses unrounded medians while the ratio is shown with two decimals: 115.4 ms
    // against 100 ms prints 1.15 and still misses the target.
    table.Row("start-up to first paint" + n, Fixed(t, 1) + " ms", Fixed(tf, 1) + " ms",
              Fixed(t / tf, 2), "<= 1.15 x floor", Met(t <= 1.15 * tf));
    const double m = Median(appMiB), mf = Median(floorMiB);
    table.Row("peak resident memory" + n, Fixed(m, 1) + " MiB", Fixed(mf, 1) + " MiB",
              Fixed(m / mf, 2), "<= 1.08 x floor", Met(m <= 1.08 * mf));
}

QString MegaInstructions(double count)
{
    return Fixed(count / 1e6, 1) + " M";
}

QString KiloInstructions(double count)
{
    return Fixed(count / 1e3, 1) + " K";
}

// Start-up to first paint in instructions: each program under callgrind,
// taking turns, from its first instruction to the end of its first paint.
void AddStartUpInstructionRows(Table& table, int runs, const QString& workDir)
{
    const QString stampFile = workDir + QStringLiteral("/first-paint-callgrind");
    QProcessEnvironment env;
    for (const QByteArray& entry : FirstPaintEnvironment(stampFile)) {
        // Split at the first equals sign only, since a value may contain more of them.
        const qsizetype eq = entry.indexOf('=');
        env.insert(QString::fromLocal8Bit(entry.left(eq)),
                   QString::fromLocal8Bit(entry.mid(eq + 1)));
    }
    const QString out = workDir + QStringLiteral("/startup.callgrind");
    // These programs request no dumps themselves; the one callgrind writes when the plugin ends
    // the process carries this trigger.
    const QString ended = QStringLiteral("Program termination");
    std::vector<double> app, floor;
    for (int i = 0; i < runs; ++i) {
        const QHash<QString, qint64> a =
            CountInstructions(QStringLiteral(HALVEX_BENCH_PROGRAM), {}, env, out, true);
        const QHash<QString, qint64> f =
            CountInstructions(QStringLiteral(HALVEX_BENCH_FLOOR), {}, env, out, true);
        // A missing total reads as 0 and drops the pair, so app and floor stay equally long.
        if (a.value(ended) > 0 && f.value(ended) > 0) {
            app.push_back(static_cast<double>(a.value(ended)));
            floor.push_back(static_cast<double>(f.value(ended)));
        }
    }
    const QString figure =
        QStringLiteral("start-up to first paint, instructions (median of %1)").arg(app.size());
    if (app.empty()) {
        table.Row(figure, "failed (is valgrind installed?)", "", "", "<= 1.35 x floor", Met(false));
        return;
    }
    const double a = Median(app), f = Median(floor);
    table.Row(figure, MegaInstructions(a), MegaInstructions(f), Fixed(a / f, 2), "<= 1.35 x floor",
              Met(a <= 1.35 * f));
}

// One Calculate in instructions beside its floor, from one run of bench_ui
// under callgrind; the counts are per Calculate.
void AddCalculateInstructionRows(Table& table, int runs, const QString& workDir)
{
    const QString out = workDir + QStringLiteral("/calculate.callgrind");
    // The same `runs` goes to bench_ui as its number of counted turns and serves below as the
    // divisor; the two must stay equal for the figures to be per Calculate. A total of 2,000,000
    // over 10 turns shows as 200.0 K.
    const QHash<QString, qint64> counts = CountInstructions(
        QStringLiteral(HALVEX_BENCH_UI), {QStringLiteral("instructions"), QString::number(runs)},
        QProcessEnvironment::systemEnvironment(), out, false);
    // The three names are those bench_ui gives its dumps, so a change there must be made here as
    // well.
    const double c = static_cast<double>(counts.value(QStringLiteral("calculate"))) / runs;
    const double f = static_cast<double>(counts.value(QStringLiteral("floor"))) / runs;
    const double coloured =
        static_cast<double>(counts.value(QStringLiteral("coloured floor"))) / runs;
    if (c <= 0 || f <= 0) {
        table.Row("one Calculate, 1000 -> 20, instructions", "failed", "", "", "<= 1.2 x floor",
                  Met(false));
        return;
    }
    table.Row("one Calculate, 1000 -> 20, instructions (the 14 texts into bare boxes)",
              KiloInstructions(c), KiloInstructions(f), Fixed(c / f, 2), "<= 1.2 x floor",
              Met(c <= 1.2 * f));
    table.Row("  the same texts with their colours into bare boxes", KiloInstructions(coloured),
              KiloInstructions(f), Fixed(coloured / f, 2), "(information)", "");
}

// Formats one summary object of bench_ui, whose times are already in microseconds.
QString Micros(const QJsonObject& s)
{
    return Fixed(s["median"].toDouble(), 1) + " us (p90 " + Fixed(s["p90"].toDouble(), 1) +
           ", p99 " + Fixed(s["p99"].toDouble(), 1) + ")";
}

// The medians arrive in microseconds and are shown in nanoseconds, so the target of 1 us is tested
// as t < 1 before scaling. The floor only supplies the ratio here and has no part in the verdict.
void AddArithmeticRows(Table& table, const QJsonObject& m)
{
    if (m.isEmpty()) {
        table.Row("pure arithmetic of one Calculate", "failed", "", "", "< 1 us", Met(false));
        return;
    }
    for (const char* inputs : {"Default", "Random"}) {
        const double t = m[QStringLiteral("BM_Arithmetic_%1").arg(inputs)].toDouble();
        const double f = m[QStringLiteral("BM_Floor_%1").arg(inputs)].toDouble();
        const QString which = QLatin1String(inputs) == QLatin1String("Default")
                                  ? QStringLiteral("1000 -> 20")
                                  : QStringLiteral("random valid inputs");
        table.Row("pure arithmetic of one Calculate, " + which, Fixed(t * 1000, 1) + " ns",
                  Fixed(f * 1000, 1) + " ns", Fixed(t / f, 1), "< 1 us", Met(t < 1));
    }
    const double numbers = m["BM_NumberRoutines_Default"].toDouble();
    table.Row("number routines of one Calculate, 1000 -> 20", Fixed(numbers * 1000, 1) + " ns", "",
              "", "(information)", "");
}

// An empty text means no error. "error" covers a run without any result, "calculate_error" a
// Calculate that failed midway; a failed key measurement is left out, as the click figures still
// hold then.
QString ErrorOf(const QJsonObject& result)
{
    return result.contains("error") ? result["error"].toString()
                                    : result["calculate_error"].toString();
}

void AddClickRows(Table& table, const QJsonObject& ui)
{
    if (!ErrorOf(ui).isEmpty()) {
        table.Row("Calculate, click to every box: " + ErrorOf(ui), "not measured", "", "",
                  "<= 1.05 x floor", Met(false));
        return;
    }
    // One floor serves both kinds of input. With a floor of 40 us the limit is 42 us.
    const double floor = ui["calculate_floor"].toObject()["median"].toDouble();
    for (const char* key : {"calculate_default", "calculate_random"}) {
        const QJsonObject s = ui[key].toObject();
        const double t = s["median"].toDouble();
        const QString which = QLatin1String(key) == QLatin1String("calculate_default")
                                  ? QStringLiteral("1000 -> 20")
                                  : QStringLiteral("random valid inputs");
        table.Row("Calculate, click on calc to every box filled, " + which, Micros(s),
                  Fixed(floor, 1) + " us", Fixed(t / floor, 2), "<= 1.05 x floor",
                  Met(t <= 1.05 * floor));
    }
    table.Row("  of which the click: a bare button, no handler",
              Micros(ui["click_bare"].toObject()), "", "", "(information)", "");
    table.Row("  of which the command: Calculate called directly, 1000 -> 20",
              Micros(ui["calculate_direct"].toObject()), "", "", "(information)", "");
    table.Row("Calculate with the repaint that follows, random valid inputs",
              Micros(ui["calculate_painted"].toObject()), "", "", "(information)", "");
}

// The least-squares slope of `values` over `calculates`: what memory grows by
// per Calculate. A cache that settles once, a few pages at one checkpoint,
// spreads over the whole run and stays far below a byte per Calculate; a leak
// grows every interval alike.
double GrowthPerCalculate(const QJsonArray& calculates, const QJsonArray& values)
{
    // Stops at the shorter list, and a slope needs two points.
    const qsizetype n = std::min(calculates.size(), values.size());
    if (n < 2) {
        return 0;
    }
    double meanX = 0, meanY = 0;
    for (qsizetype i = 0; i < n; ++i) {
        meanX += calculates[i].toDouble() / double(n);
        meanY += values[i].toDouble() / double(n);
    }
    // The slope is the sum of dx * dy over the sum of dx squared. For 0, 10, 20 Calculates and
    // 100, 180, 260 bytes the means are 10 and 180, xy is 1600 and xx is 200, which gives 8 bytes
    // per Calculate.
    double xy = 0, xx = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const double dx = calculates[i].toDouble() - meanX;
        xy += dx * (values[i].toDouble() - meanY);
        xx += dx * dx;
    }
    // xx is 0 when all checkpoints lie at the same count; the guard avoids dividing by it.
    return xx > 0 ? xy / xx : 0;
}

// The least block glibc hands out is 32 bytes, so a leak of one block per
// Calculate grows memory by 32 bytes or more each time; 8 bytes per Calculate
// leaves a margin both ways.
constexpr double kGrowthLimitBytes = 8;

// Judges resident memory and heap by their slopes. The before and after figures are shown for the
// reader and do not decide the verdict.
void AddGrowthRows(Table& table, const QJsonObject& memory, int growthRuns)
{
    const QString runs = QString::number(growthRuns);
    if (!ErrorOf(memory).isEmpty()) {
        table.Row("memory over " + runs + " Calculates: " + ErrorOf(memory), "not measured", "", "",
                  "no growth", Met(false));
        return;
    }
    const QJsonObject g = memory["growth"].toObject();
    const QJsonArray calculates = g["calculates"].toArray();
    const QJsonArray resident = g["resident_kib"].toArray();
    const QJsonArray heap = g["heap_bytes"].toArray();
    // The three lists are read in parallel, so their lengths must agree. A run count of 0 yields
    // no checkpoints and ends here.
    if (calculates.size() < 2 || resident.size() != calculates.size() ||
        heap.size() != calculates.size()) {
        table.Row("memory over " + runs + " Calculates: fewer than two checkpoints", "not measured",
                  "", "", "no growth", Met(false));
        return;
    }
    const QString target = "< " + Fixed(kGrowthLimitBytes, 0) + " B per Calculate";
    const QString checkpoints = QString::number(calculates.size());
    // Resident memory comes in KiB, hence the factor to bytes; the heap figures further down are
    // bytes already.
    const double residentSlope = GrowthPerCalculate(calculates, resident) * 1024;
    const double before = resident.first().toDouble();
    const double after = resident.last().toDouble();
    table.Row("resident memory over " + runs + " Calculates (before -> after; slope of " +
                  checkpoints + " checkpoints)",
              Fixed(before / 1024, 2) + " -> " + Fixed(after / 1024, 2) + " MiB, " +
                  Fixed(residentSlope, 2) + " B per Calculate",
              Fixed(before / 1024, 2) + " MiB", Fixed(after / before, 3), target,
              Met(residentSlope < kGrowthLimitBytes));
    const double heapSlope = GrowthPerCalculate(calculates, heap);
    const double heapBefore = heap.first().toDouble();
    const double heapAfter = heap.last().toDouble();
    table.Row("heap in use over " + runs + " Calculates (before -> after; slope of " + checkpoints +
                  " checkpoints)",
              Fixed(heapBefore / 1024, 1) + " -> " + Fixed(heapAfter / 1024, 1) + " KiB, " +
                  Fixed(heapSlope, 2) + " B per Calculate",
              Fixed(heapBefore / 1024, 1) + " KiB", Fixed(heapAfter / heapBefore, 3), target,
              Met(heapSlope < kGrowthLimitBytes));
}

void AddKeyRow(Table& table, const QJsonObject& ui)
{
    // Tests "key_error" rather than using ErrorOf, because bench_ui measures the keys even after a
    // failed Calculate. The key that is absent reads as empty text, so joining both shows the one
    // that is set.
    if (ui.contains("error") || ui.contains("key_error")) {
        table.Row("key press in exp: " + ui["error"].toString() + ui["key_error"].toString(),
                  "not measured", "", "", "< 50 us", Met(false));
        return;
    }
    const QJsonObject key = ui["key_press"].toObject();
    const double k = key["median"].toDouble();
    const double floor = ui["key_floor"].toObject()["median"].toDouble();
    // The target is a fixed 50 us; the ratio to the floor is shown but not judged.
    table.Row("one digit key press (press + release) in exp", Micros(key), Fixed(floor, 1) + " us",
              Fixed(k / floor, 2), "< 50 us median", Met(k < 50));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Arguments are taken by position, so to set a later one the earlier ones must be given too.
    const int startUpRuns = args.size() > 1 ? args[1].toInt() : 15;
    const int runs = args.size() > 2 ? args[2].toInt() : 5000;
    const int growthRuns = args.size() > 3 ? args[3].toInt() : 100000;
    const int instructionRuns = args.size() > 4 ? args[4].toInt() : 3;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "halvex-bench needs an X display: run it as xvfb-run -a %s\n",
                     argv[0]);
        return 2;
    }
    // Whatever the programs write on closing stays out of the working tree.
    QTemporaryDir work;
    // The directory is removed when main returns, after every child has been waited for. From here
    // on a relative path would resolve inside it, including the paths of the programs to start.
    QDir::setCurrent(work.path());
    // Set in this process so that every child started with the inherited environment uses X11 too.
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        // Qt expects the runtime directory to be open to its owner alone and prints a warning
        // otherwise.
        QFile::setPermissions(work.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", work.path().toLocal8Bit());
    }

    Table table;
    // Progress goes to standard error, which leaves standard output with the machine line and the
    // table only.
    std::fprintf(stderr, "start-up: %d runs of each program, alternating...\n", startUpRuns);
    AddStartUpRows(table, startUpRuns, work.filePath(QStringLiteral("first-paint")));
    std::fprintf(stderr,
                 "instructions under callgrind: start-up %d times each, then Calculate...\n",
                 instructionRuns);
    AddStartUpInstructionRows(table, instructionRuns, work.path());
    AddCalculateInstructionRows(table, 10, work.path());
    std::fprintf(stderr, "arithmetic (Google Benchmark)...\n");
    AddArithmeticRows(table, RunArithmetic(work.filePath(QStringLiteral("arithmetic.json"))));
    std::fprintf(stderr, "clicks and key presses: %d runs, then %d Calculates...\n", runs,
                 growthRuns);
    const QJsonObject timings = RunJson(QStringLiteral(HALVEX_BENCH_UI),
                                        {QStringLiteral("timings"), QString::number(runs)});
    // Without the per-thread cache of freed blocks, which the allocator counts
    // as in use, the heap figure is exact to the block. Offscreen, as on Xvfb
    // the clicks and repaints wait for the server, and 100,000 of them would
    // take minutes.
    QProcessEnvironment exactHeap = QProcessEnvironment::systemEnvironment();
    exactHeap.insert(QStringLiteral("GLIBC_TUNABLES"),
                     QStringLiteral("glibc.malloc.tcache_count=0"));
    // Replaces the xcb setting made above, for this one child.
    exactHeap.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QJsonObject memory =
        RunJson(QStringLiteral(HALVEX_BENCH_UI),
                {QStringLiteral("memory"), QString::number(growthRuns)}, exactHeap);
    // Both bench_ui runs are complete before any of their rows are added; the order of these calls
    // is the order of the rows in the table.
    AddClickRows(table, timings);
    AddGrowthRows(table, memory, growthRuns);
    AddKeyRow(table, timings);

    std::printf("Machine: %d CPUs (nproc), %s, Qt %s, %s, X server: Xvfb\n\n",
                QThread::idealThreadCount(), qPrintable(CpuModel()), qVersion(),
                qPrintable(QSysInfo::prettyProductName()));
    table.Print();
    // A missed target shows only in the table and does not change the exit status.
    return 0;
}
