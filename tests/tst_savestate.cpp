// Save (Ctrl+S), Open (Ctrl+O) and the save at every close of the main window,
// through real keys and a real close, against info.dat in a temporary working
// directory.
#include "endlesssource.h"
#include "filebytes.h"
#include "mainwindowtest.h"
#include "messagebox.h"
#include "peakmemory.h"
#include "statefile.h"
#include "threadwork.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef __SANITIZE_ADDRESS__
// From the sanitizer runtime; GCC ships no header for it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

constexpr char kFile[] = "info.dat";

// The memory the process keeps, in KiB: its resident set, or under
// AddressSanitizer, which holds freed blocks back in quarantine, the heap in use.
qint64 KeptKiB()
{
#ifdef __SANITIZE_ADDRESS__
    return qint64(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    return peakmemory::StatusKiB("VmRSS");
#endif
}

} // namespace

class TestSaveState : public MainWindowTest {
    Q_OBJECT

  private slots:
    void keysSaveAndOpenInEitherBox_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("focus in exp") << "exp";
        QTest::newRow("focus in lvl") << "lvl";
    }

    void keysSaveAndOpenInEitherBox()
    {
        QFETCH(QString, focus);
        Box(focus)->setFocus();
        // 1000 is in number form already, so the upkeep of exp after a key keeps it.
        SetBoxes("1000", "1/", "9");

        PressCtrl(Qt::Key_S);
        QCOMPARE(ReadBytes(), QByteArray("1000/1//9\r\n"));

        SetBoxes("7", "8", "6");
        PressCtrl(Qt::Key_O);
        QCOMPARE(Boxes(), (QStringList{"1000", "1", ""}));
        QCOMPARE(QApplication::focusWidget(), Box(focus));
    }

    void openSetsOnlyTheBoxesWithAPiece_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("boxes");

        // How a line is cut into pieces, and the code page, are tst_statefile's;
        // here, which boxes the pieces reach and that they reach them as they are.
        const QStringList unchanged{"111", "22", "33"};
        const QString e = QString::fromUtf16(u"\u00E9");
        // clang-format off
        QTest::newRow("missing file: no piece")          << false << QByteArray()                              << unchanged;
        QTest::newRow("one piece")                       << true  << QByteArray("5000\r\n")                    << QStringList{"5000", "22", "33"};
        QTest::newRow("two pieces")                      << true  << QByteArray("5000/30\r\n")                 << QStringList{"5000", "30", "33"};
        QTest::newRow("empty pieces empty their boxes")  << true  << QByteArray("/\r\n")                       << QStringList{"", "", "33"};
        QTest::newRow("a line feed stays in its box")    << true  << QByteArray("1/2/3\n4/5\n")                 << QStringList{"1", "2", "3\n4"};
        QTest::newRow("longer than the typing limits")   << true  << QByteArray("1234567890123/12345/777\r\n") << QStringList{"1234567890123", "12345", "777"};
        QTest::newRow("exp kept as it is, not a number") << true  << QByteArray("00,5e3 / x/ 9 \r\n")          << QStringList{"00,5e3 ", " x", " 9 "};
        QTest::newRow("a character beyond ASCII")        << true  << QByteArray("\xE9t\xE9\r\n")               << QStringList{e + "t" + e, "22", "33"};
        QTest::newRow("a piece beyond 64 Ki, then more") << true  << "1/" + QByteArray(70000, '2') + "/9"        << QStringList{"1", QString(qsizetype(kPieceLimit), u'2'), "9"};
        // clang-format on
    }

    void openSetsOnlyTheBoxesWithAPiece()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, boxes);
        if (exists) {
            QVERIFY(WriteBytes(content));
        }
        SetBoxes("111", "22", "33");
        const ResultBoxes results = FillResultBoxes();
        Box("lvl")->setFocus(); // keys in exp would run its upkeep

        PressCtrl(Qt::Key_O);

        QCOMPARE(Boxes(), boxes);
        QVERIFY(ReadResultBoxes() == results);
        QCOMPARE(QApplication::focusWidget(), Box("lvl"));
    }

    void eachOperationUsesTheWorkingDirectoryOfItsMoment()
    {
        QTemporaryDir other;
        QVERIFY(WriteBytes("5/6/7\r\n", other.filePath(kFile)));
        SetBoxes("1", "2", "3");
        PressCtrl(Qt::Key_S);

        QVERIFY(QDir::setCurrent(other.path()));
        PressCtrl(Qt::Key_O);

        QCOMPARE(Boxes(), (QStringList{"5", "6", "7"}));
        QCOMPARE(ReadBytes(workDir->filePath(kFile)), QByteArray("1/2/3\r\n"));
        QCOMPARE(ReadBytes(), QByteArray("5/6/7\r\n"));
        // Windows removes no folder that a process works in.
        QVERIFY(QDir::setCurrent(workDir->path()));
    }

    void closingTheWindowSavesTheBoxes_data()
    {
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QByteArray>("bytes");
        // clang-format off
        QTest::newRow("started and closed at once") << QStringList()                  << QByteArray("//\r\n");
        QTest::newRow("after typing")               << QStringList{"1000", "20", "9"} << QByteArray("1000/20/9\r\n");
        // clang-format on
    }

    void closingTheWindowSavesTheBoxes()
    {
        QFETCH(QStringList, boxes);
        QFETCH(QByteArray, bytes);
        QVERIFY(WriteBytes("123456789/99/99\r\n"));
        if (!boxes.isEmpty()) {
            SetBoxes(boxes[0], boxes[1], boxes[2]);
        }

        form->windowHandle()->close(); // as the close box does

        QVERIFY(!form->isVisible());
        QCOMPARE(ReadBytes(), bytes);
    }

    void closeEndsTheProgramSilentlyWhenTheSaveFails()
    {
        QVERIFY(QDir().mkdir(kFile));
        QTimer stuck;
        connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        stuck.start(5000);
        QTimer::singleShot(0, form.get(), [this] { form->windowHandle()->close(); });

        // The program's own event loop, as main() runs it, ends with the close.
        int code = -1;
        const SeenMessageBox seen = ExpectMessageBox([&code] { code = QApplication::exec(); });
        QCOMPARE(code, 0);
        QCOMPARE(seen.count, 0);
        QVERIFY(QFileInfo(kFile).isDir());
    }

    void openOfAHugeLineDoesNotFreeze()
    {
        QVERIFY(WriteBytes("1/2/" + QByteArray(10 * 1024 * 1024, 'x')));
        Box("lvl")->setFocus();

        // The main thread's CPU time, which a busy machine leaves alone: a box
        // that laid out the whole 10 MB line would take it about ten seconds.
        const qint64 cpuMs = threadwork::CpuMs([] {
            PressCtrl(Qt::Key_O);
            QCoreApplication::processEvents();
        });

        QCOMPARE(Box("exp")->text(), QString("1"));
        QCOMPARE(Box("lvl")->text(), QString("2"));
        QCOMPARE(Box("clvl")->text(), QString(qsizetype(kPieceLimit), 'x'));
        QVERIFY2(cpuMs < 2000, qPrintable(QString("took %1 ms of CPU time").arg(cpuMs)));
        qInfo("Ctrl+O on a 10 MB line: %lld ms of CPU time", cpuMs);
    }

    // A single-line box never holds a line break: a paste drops CR and LF, so
    // the one line of info.dat keeps all three texts.
    void aPastedLineBreakNeverReachesTheFile_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QByteArray>("line");
        // clang-format off
        QTest::newRow("1 CR into lvl")            << "lvl" << "1\r"      << QByteArray("1000/1/9\r\n");
        QTest::newRow("CR LF 2 into lvl")         << "lvl" << "\r\n2"    << QByteArray("1000/2/9\r\n");
        QTest::newRow("a line and more into lvl") << "lvl" << "3\r\n4"   << QByteArray("1000/34/9\r\n");
        QTest::newRow("LF into lvl")              << "lvl" << "5\n"      << QByteArray("1000/5/9\r\n");
        QTest::newRow("1000 CR LF into exp")      << "exp" << "1000\r\n" << QByteArray("1000//9\r\n");
        // clang-format on
    }

    void aPastedLineBreakNeverReachesTheFile()
    {
        QFETCH(QString, box);
        QFETCH(QString, clipboard);
        QFETCH(QByteArray, line);
        SetBoxes("1000", "", "9");
        Box(box)->clear();
        QGuiApplication::clipboard()->setText(clipboard);
        Box(box)->setFocus();
        PressCtrl(Qt::Key_V);
        QVERIFY(!Box(box)->text().contains(u'\r'));
        QVERIFY(!Box(box)->text().contains(u'\n'));

        Box("lvl")->setFocus(); // keys in exp would run its upkeep
        PressCtrl(Qt::Key_S);
        QCOMPARE(ReadBytes(), line);
        const QStringList saved = Boxes();
        SetBoxes("7", "8", "6");
        PressCtrl(Qt::Key_O);
        QCOMPARE(Boxes(), saved);
    }

    // Open puts every piece into its box whole, so the next Save writes the
    // line it read, however long a piece.
    void longPiecesComeBackWhole_data()
    {
        QTest::addColumn<QByteArray>("content");
        const QByteArray piece(40000, '7');
        QTest::newRow("in exp") << piece + "/2/3\r\n";
        QTest::newRow("in lvl") << "1/" + piece + "/3\r\n";
        QTest::newRow("in clvl") << "1/2/" + piece + "\r\n";
    }

    void longPiecesComeBackWhole()
    {
        QFETCH(QByteArray, content);
        QCOMPARE(content.size(), 40006);
        QVERIFY(WriteBytes(content));
        Box("lvl")->setFocus(); // keys in exp would run its upkeep
        PressCtrl(Qt::Key_O);
        QFile::remove(kFile);
        PressCtrl(Qt::Key_S);
        QCOMPARE(ReadBytes(), content);
    }

    // Erasing an opened text far beyond the typing limit, one real key at a
    // time, keeps the memory at the scale of the text itself; undo and redo
    // still go as in a plain line edit, and the limit still holds after them.
    void editingALongOpenedTextKeepsMemorySmall()
    {
        const QString longText(qsizetype(kPieceLimit), 'A'); // 128 KiB as UTF-16
        QVERIFY(WriteBytes("1/" + longText.toLatin1() + "/9\r\n"));
        QLineEdit* lvl = Box("lvl");
        lvl->setFocus();
        PressCtrl(Qt::Key_O);
        QCOMPARE(lvl->text(), longText);
        QTest::keyClick(lvl, Qt::Key_End);

        constexpr int kKeys = 200;
        const qint64 start = KeptKiB();
        for (int key = 0; key < kKeys; ++key) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        }
        const qint64 growth = KeptKiB() - start;

        QCOMPARE(lvl->text().size(), longText.size() - kKeys);
        qInfo("%d keys on a text of %lld characters: memory +%lld KiB", kKeys,
              qsizetype(longText.size()), growth);
        // Four copies of the text, where keeping one per key would take 25 MiB.
        QVERIFY2(start > 0 && growth < 4 * 128 + 2048,
                 qPrintable(QString("the memory rose by %1 KiB").arg(growth)));

        QLineEdit plain;
        plain.setMaxLength(lvl->maxLength());
        plain.setText(longText);
        // Two steps of erasing, so that an undo can leave the text changed.
        const QStringList keys{"End",  "Backspace", "Backspace", "Left", "Backspace", "Undo",
                               "Redo", "Undo",      "Undo",      "Redo", "Redo",      "Undo"};
        lvl->setText(longText);
        const auto press = [&](QWidget* box, const QString& key) {
            QTest::keySequence(box, key == "Undo"   ? QKeySequence(QKeySequence::Undo)
                                    : key == "Redo" ? QKeySequence(QKeySequence::Redo)
                                                    : QKeySequence(key));
        };
        for (const QString& key : keys) {
            press(lvl, key);
            press(&plain, key);
            QCOMPARE(lvl->text(), plain.text());
            QCOMPARE(lvl->isUndoAvailable(), plain.isUndoAvailable());
            QCOMPARE(lvl->isRedoAvailable(), plain.isRedoAvailable());
        }
        QCOMPARE(lvl->text().size(), longText.size() - 2);
        QTest::keyClick(lvl, Qt::Key_5); // no room: refused, the history kept
        QCOMPARE(lvl->text(), plain.text());
        press(lvl, "Undo");
        press(&plain, "Undo");
        QCOMPARE(lvl->text(), plain.text());
        QCOMPARE(lvl->isModified(), plain.isModified());
    }

#ifdef Q_OS_UNIX
    // Ctrl+O on something that never ends or never answers: the window stays
    // quick and small, and only a plain file changes a box.
    void openOfAnEndlessSourceKeepsTheWindowQuick_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("link to /dev/zero") << "/dev/zero";
        QTest::newRow("FIFO without a writer") << "fifo";
        QTest::newRow("50 GB sparse file") << "sparse";
    }

    void openOfAnEndlessSourceKeepsTheWindowQuick()
    {
        QFETCH(QString, source);
        const EndlessSource made = MakeEndlessSource(source, kFile);
        if (made == EndlessSource::NoSparseFiles) {
            QSKIP("the file system cannot hold a 50 GB sparse file");
        }
        QCOMPARE(made, EndlessSource::Made);
        SetBoxes("111", "22", "33");
        Box("lvl")->setFocus();

        // Bytes read, not time taken: a busy machine slows the window down, but
        // only a fault makes it read more than a line can hold. An Open that
        // waited or read without end would never return; CTest's timeout ends
        // the run then.
        qint64 bytesRead = -1;
        const qint64 growth = peakmemory::GrowthKiB([&bytesRead] {
            bytesRead = threadwork::BytesRead([] {
                PressCtrl(Qt::Key_O);
                QCoreApplication::processEvents();
            });
        });

        // The sparse file's first piece, NUL bytes cut at the longest piece.
        const QString opened = Box("exp")->text();
        if (source == "sparse") {
            QVERIFY(!opened.isEmpty() && opened.size() <= qsizetype(kPieceLimit) &&
                    opened.count(QChar(0)) == opened.size());
        } else {
            QCOMPARE(opened, QString("111"));
        }
        QCOMPARE(Box("lvl")->text(), QString("22"));
        QCOMPARE(Box("clvl")->text(), QString("33"));
        // Beside the line, the event loop reads its own wake-ups, 8 bytes each.
        QVERIFY2(bytesRead >= 0 && bytesRead <= qint64(kStateLineBound) + 4096,
                 qPrintable(QString("Ctrl+O read %1 bytes").arg(bytesRead)));
        QVERIFY2(growth >= 0 && growth < 64 * 1024,
                 qPrintable(QString("the peak memory rose by %1 KiB").arg(growth)));
        qInfo("%s: %lld bytes read, peak memory +%lld KiB", qPrintable(source), bytesRead, growth);
    }
#endif

  private:
    QStringList Boxes() const
    {
        return {Box("exp")->text(), Box("lvl")->text(), Box("clvl")->text()};
    }

    void SetBoxes(const QString& exp, const QString& lvl, const QString& clvl)
    {
        Box("exp")->setText(exp);
        Box("lvl")->setText(lvl);
        Box("clvl")->setText(clvl);
    }

    // A key as the user presses it, into whichever control has the focus.
    static void PressCtrl(Qt::Key key)
    {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        QTest::keyClick(focus, key, Qt::ControlModifier);
    }

    // Counts in alternating colours, as no Calculate leaves them: Open must keep them.
    ResultBoxes FillResultBoxes() const
    {
        int n = 0;
        for (const QString& name : kResultBoxNames) {
            QLineEdit* box = Box(name);
            box->setText(QString::number(100 + n));
            QPalette palette = box->palette();
            palette.setColor(QPalette::Text, n++ % 2 ? QColor(255, 0, 0) : QColor(0, 0, 255));
            box->setPalette(palette);
        }
        return ReadResultBoxes();
    }
};

QTEST_MAIN(TestSaveState)
#include "tst_savestate.moc"
