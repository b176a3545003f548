// Saves of info.dat killed at every point where they change a file: one
// rewritten in place leaves the old line or the new one, never a mix of the
// two, and the next save removes what killed ones left.
#include "filebytes.h"
#include "killpoints.h"
#include "statefile.h"
#include "workingdir.h"

#include <QDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr char kFile[] = "info.dat";

QStringList Strings(const std::vector<std::u16string>& pieces)
{
    QStringList list;
    for (const std::u16string& piece : pieces) {
        list << QString::fromStdU16String(piece);
    }
    return list;
}

// Whether this file system drops the start of a file in one call, as a long
// line over a long one needs.
bool CanCollapseARange()
{
    if (!WriteBytes(QByteArray(3 * 65536, 'p'), "probe")) {
        return false;
    }
    const int fd = open("probe", O_WRONLY | O_CLOEXEC);
    const bool collapsed = fd >= 0 && fallocate(fd, FALLOC_FL_COLLAPSE_RANGE, 0, 65536) == 0;
    if (fd >= 0) {
        close(fd);
    }
    unlink("probe");
    return collapsed;
}

// Three pieces of 64 Ki characters, the longest that Open gives back whole.
QStringList LongPieces(char first)
{
    return {QString(kPieceLimit, QChar(first)), QString(kPieceLimit, QChar(first + 1)),
            QString(kPieceLimit, QChar(first + 2))};
}

QByteArray LongLine(char first)
{
    return LongPieces(first).join('/').toLatin1();
}

} // namespace

class TestStateFileKills : public QObject {
    Q_OBJECT

  private slots:
    void init()
    {
        dir = EnterNewWorkingDir();
        QVERIFY(dir);
    }

    void cleanup() { LeaveWorkingDir(dir); }

    void killedInPlaceSaveLeavesOldOrNewLine_data()
    {
        QTest::addColumn<QByteArray>("old");
        QTest::addColumn<QStringList>("boxes");

        const QStringList shortBoxes{"10005", "20", "9"};
        // clang-format off
        QTest::newRow("short line over a line without CR LF")      << QByteArray("1000/20/9")          << shortBoxes;
        QTest::newRow("short line over a longer line")             << QByteArray("123456789/99/99\r\n") << QStringList{"1", "2", "3"};
        QTest::newRow("short line over a long line")               << LongLine('a') + "\r\n"           << shortBoxes;
        QTest::newRow("long line over a short line")               << QByteArray("1000/20/9\r\n")      << LongPieces('d');
        QTest::newRow("long line over a short line without CR LF") << QByteArray("1000/20/9")          << LongPieces('d');
        QTest::newRow("long line over a long line")                << LongLine('a') + "\r\n"           << LongPieces('d');
        QTest::newRow("long line over a long line without CR LF")  << LongLine('a')                    << LongPieces('d');
        QTest::newRow("long line over 1.5 MiB without a CR")       << QByteArray(3 << 19, 'z')         << LongPieces('d');
        // clang-format on
    }

    // A file with two names is rewritten in place, so that both keep the line.
    void killedInPlaceSaveLeavesOldOrNewLine()
    {
        QFETCH(QByteArray, old);
        QFETCH(QStringList, boxes);
        const StateTexts texts{boxes[0].toStdU16String(), boxes[1].toStdU16String(),
                               boxes[2].toStdU16String()};
        const QByteArray line = QByteArray::fromStdString(StateLine(texts));
        if (old.size() >= 4096 && line.size() > 4096 && !CanCollapseARange()) {
            QSKIP("this file system cannot collapse a range, which a long line over a long "
                  "one needs to be saved whole or not at all");
        }
        QVERIFY(WriteBytes(old) && link(kFile, "second name") == 0);
        const QStringList oldPieces = Strings(StatePieces(old.toStdString()));
        const QStringList newPieces = Strings(StatePieces(line.toStdString()));
        QStringList opened;

        const KillRun run =
            KillAtEveryPoint([&] { WriteBytes(old); }, [&] { SaveState(kFile, texts); },
                             [&] {
                                 opened = Strings(OpenState(kFile));
                                 return opened == oldPieces || opened == newPieces;
                             });

        qInfo("%d kills", run.kills);
        QVERIFY2(run.held, qPrintable(QString("killed at call %1 after %2 page(s), Open read %3")
                                          .arg(run.failedAt.call)
                                          .arg(run.failedAt.pages)
                                          .arg(opened.join('/').left(40))));
        QVERIFY(run.kills >= 2);
        SaveState(kFile, texts);
        QCOMPARE(ReadBytes(), line);
        QCOMPARE(ReadBytes("second name"), line);
    }

    // In a folder the user may write but not list (mode 0300), the next save
    // still finds the temporary file of a killed one. Root may list any
    // folder, so as root the saves run as the user nobody.
    void killedSavesInAFolderNoOneMayListLeaveNothing()
    {
        constexpr uid_t kNobody = 65534;
        QVERIFY(WriteBytes("1000/20/9\r\n"));
        const bool root = geteuid() == 0;
        QVERIFY(!root ||
                (chown(kFile, kNobody, kNobody) == 0 && chown(".", kNobody, kNobody) == 0));
        QVERIFY(chmod(".", 0300) == 0);
        const StateTexts texts{std::u16string(kPieceLimit, u'7'), u"2", u"3"};

        const pid_t child = fork();
        if (child == 0) {
            if (root && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
                _exit(2);
            }
            const KillRun run =
                KillAtEveryPoint([] {}, [&] { SaveState(kFile, texts); }, [] { return true; });
            SaveState(kFile, {u"1", u"2", u"3"});
            _exit(run.kills > 0 ? 0 : 3);
        }
        int status = -1;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(chmod(".", 0700) == 0);

        QCOMPARE(status, 0);
        QCOMPARE(ReadBytes(), QByteArray("1/2/3\r\n"));
        QCOMPARE(
            QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{kFile});
    }

  private:
    std::unique_ptr<QTemporaryDir> dir;
};

QTEST_GUILESS_MAIN(TestStateFileKills)
#include "tst_statefile_kills.moc"
