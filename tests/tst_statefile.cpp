// The state file info.dat: the exact bytes written and read, and every failure
// of the disk keeping the line saved before.
#include "endlesssource.h"
#include "filebytes.h"
#include "peakmemory.h"
#include "statefile.h"
#include "workingdir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <thread>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif
#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#endif

namespace {

constexpr char kFile[] = "info.dat";
const QByteArray kOldLine("1000/20/9\r\n");

// The characters of Windows-1252 at 0x80 to 0x9F, and those bytes.
const QString kHighCharacters = QString::fromUtf16(
    u"\u20AC\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u017D"
    u"\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\u017E\u0178");
const QByteArray kHighBytes("\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E"
                            "\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9E\x9F");

StateTexts Texts(const QString& exp, const QString& lvl, const QString& clvl)
{
    return {exp.toStdU16String(), lvl.toStdU16String(), clvl.toStdU16String()};
}

QStringList Strings(const std::vector<std::u16string>& pieces)
{
    QStringList list;
    for (const std::u16string& piece : pieces) {
        list << QString::fromStdU16String(piece);
    }
    return list;
}

// Everything in the working directory: a failed save may leave nothing new.
QStringList Entries()
{
    return QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

bool IsRoot()
{
#ifdef Q_OS_UNIX
    return geteuid() == 0;
#else
    return false;
#endif
}

#ifdef Q_OS_UNIX
constexpr uid_t kNobody = 65534;

// Runs `work` in a child process as the user nobody; true when it ran to its
// end. Needs root.
bool RunAsNobody(const std::function<void()>& work)
{
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
            _exit(2);
        }
        work();
        _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Runs `work` as an ordinary user, for whom file modes count: in a child
// process that gives up root first when the test runs as root.
bool RunAsNonRoot(const std::function<void()>& work)
{
    if (!IsRoot()) {
        work();
        return true;
    }
    return RunAsNobody(work);
}

struct stat StatusOf(const char* path)
{
    struct stat status = {};
    lstat(path, &status);
    return status;
}
#endif

// A working directory in which saving info.dat fails in the named way; it holds
// the old line and undoes what it did to the disk when it ends.
class FailingDisk {
  public:
    // A failure ", through a link" arranges the same behind a link to the file,
    // which a save writes in place.
    explicit FailingDisk(const QString& name)
        : failure(QString(name).remove(", through a link")), home(QDir::currentPath())
    {
#ifdef Q_OS_UNIX
        if (failure == "read-only file" || failure == "read-only file saved by root") {
            Arrange(WriteBytes(kOldLine) && chmod(kFile, 0444) == 0 &&
                    chmod(".", 0777) == 0); // the folder alone would let it be replaced
        } else if (failure == "read-only folder") {
            Arrange(WriteBytes(kOldLine) && chmod(kFile, 0666) == 0 && chmod(".", 0555) == 0);
        } else if (failure == "file size limit") {
            Arrange(WriteBytes(kOldLine));
        } else if (failure == "disk full") {
            ArrangeFullDisk();
        } else if (failure == "file that cannot be replaced") {
            ArrangeAppendOnlyFile();
        }
#endif
#ifdef Q_OS_UNIX
        if (ready && name.endsWith(", through a link")) {
            Arrange(rename(kFile, "target.dat") == 0 && symlink("target.dat", kFile) == 0);
        }
#endif
        if (failure == "read-only file saved by root" && !IsRoot()) {
            skipReason = "only a test run as root shows that root leaves it alone";
        }
        if (!ready && skipReason.isEmpty()) {
            skipReason = "this system cannot arrange a " + failure;
        }
    }

    ~FailingDisk()
    {
#ifdef Q_OS_UNIX
        if (failure.startsWith("read-only")) {
            chmod(".", 0700);
        }
#endif
#ifdef Q_OS_LINUX
        if (failure == "file that cannot be replaced") {
            SetFileFlag(FS_APPEND_FL, false);
        }
        if (mounted) {
            QDir::setCurrent(home);
            umount2("disk", MNT_DETACH);
        }
#endif
    }

    FailingDisk(const FailingDisk&) = delete;
    FailingDisk& operator=(const FailingDisk&) = delete;

    bool Save(const StateTexts& texts)
    {
#ifdef Q_OS_UNIX
        if (failure == "read-only file saved by root") {
            if (!IsRoot()) {
                return false;
            }
        } else if (failure.startsWith("read-only")) {
            return RunAsNonRoot([&] { SaveState(kFile, texts); });
        }
        if (failure == "file size limit") {
            // With the program's own signal set-up, a write beyond the limit fails
            // with EFBIG instead of ending the process.
            rlimit old{};
            getrlimit(RLIMIT_FSIZE, &old);
            IgnoreFileSizeSignal();
            rlimit tiny = old;
            tiny.rlim_cur = 4;
            const bool limited = setrlimit(RLIMIT_FSIZE, &tiny) == 0;
            SaveState(kFile, texts);
            setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, SIG_DFL);
            return limited;
        }
#endif
        SaveState(kFile, texts);
        return true;
    }

    QString skipReason;

  private:
    void Arrange(bool done)
    {
        // Whether the failure could be set up; a case that could not is skipped.
        ready = done;
    }

#ifdef Q_OS_LINUX
    // A tmpfs of two pages: the old line takes one, a filler the other.
    void ArrangeFullDisk()
    {
        if (!IsRoot()) {
            skipReason = "mounting a tiny tmpfs needs root";
            return;
        }
        mounted = QDir().mkdir("disk") && mount("tmpfs", "disk", "tmpfs", 0, "size=8k") == 0;
        if (!mounted || !QDir::setCurrent("disk") || !WriteBytes(kOldLine)) {
            return;
        }
        QFile filler("filler");
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            return;
        }
        const QByteArray block(512, 'f');
        qint64 total = 0;
        while (filler.write(block) == block.size()) {
            total += block.size();
        }
        Arrange(total > 0 && total < 8192);
    }

    // Append-only: the file opens for writing, but nothing may rename over it.
    void ArrangeAppendOnlyFile()
    {
        if (!IsRoot()) {
            skipReason = "setting the append-only attribute needs root";
            return;
        }
        if (WriteBytes(kOldLine) && SetFileFlag(FS_APPEND_FL, true)) {
            Arrange(true);
        } else {
            skipReason = "this file system has no append-only attribute";
        }
    }

    static bool SetFileFlag(int flag, bool on)
    {
        const int fd = open(kFile, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        int flags = 0;
        bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | flag : flags & ~flag;
        done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0) {
            close(fd);
        }
        return done;
    }

    bool mounted = false;
#else
    void ArrangeFullDisk() {}
    void ArrangeAppendOnlyFile() {}
#endif

    QString failure;
    QString home;
    bool ready = false;
};

} // namespace

class TestStateFile : public QObject {
    Q_OBJECT

  private slots:
    void init()
    {
        dir = EnterNewWorkingDir();
        QVERIFY(dir);
    }

    void cleanup() { LeaveWorkingDir(dir); }

    void saveWritesOneLine_data()
    {
        QTest::addColumn<QByteArray>("old");
        QTest::addColumn<QString>("exp");
        QTest::addColumn<QString>("lvl");
        QTest::addColumn<QString>("clvl");
        QTest::addColumn<QByteArray>("bytes");

        const QString eAndY = QString::fromUtf16(u"\u00E9\u00FF");
        const QString noBreakSpace = QString::fromUtf16(u"\u00A0");
        const QString controls = QString::fromUtf16(u"\u0081\u008D\u008F\u0090\u009D");
        const QString beyond = QString::fromUtf16(u"\u03A9\u0080\u009F");
        const QString emoji = QString::fromUtf16(u"\U0001F600");
        const QString loneSurrogate(QChar(0xD800));
        const QByteArray twoLines("123456789/99/99\r\nsecond line\r\n");
        // The question marks of the last row stand apart: "??/" reads as a trigraph.
        // clang-format off
        QTest::newRow("all boxes empty")                  << QByteArray() << ""              << ""     << ""            << QByteArray("//\r\n");
        QTest::newRow("after Calculate")                  << QByteArray() << "1000"          << "20"   << "9"           << QByteArray("1000/20/9\r\n");
        QTest::newRow("slash inside lvl")                 << QByteArray() << "1000"          << "1/"   << "9"           << QByteArray("1000/1//9\r\n");
        QTest::newRow("longer old file fully replaced")   << twoLines     << "1"             << "2"    << "3"           << QByteArray("1/2/3\r\n");
        QTest::newRow("texts unchanged")                  << kOldLine     << " 5 "           << "a\nb" << "0x\t"        << QByteArray(" 5 /a\nb/0x\t\r\n");
        QTest::newRow("Windows-1252 characters")          << QByteArray() << kHighCharacters << eAndY  << noBreakSpace  << kHighBytes + "/\xE9\xFF/\xA0\r\n";
        QTest::newRow("controls at the undefined bytes")  << QByteArray() << controls        << ""     << ""            << QByteArray("\x81\x8D\x8F\x90\x9D//\r\n");
        QTest::newRow("characters outside the code page") << QByteArray() << beyond          << emoji  << loneSurrogate << QByteArray("?" "?" "?/?/?\r\n");
        // clang-format on
    }

    void saveWritesOneLine()
    {
        QFETCH(QByteArray, old);
        QFETCH(QString, exp);
        QFETCH(QString, lvl);
        QFETCH(QString, clvl);
        QFETCH(QByteArray, bytes);
        if (!old.isEmpty()) {
            QVERIFY(WriteBytes(old));
        }

        SaveState(kFile, Texts(exp, lvl, clvl));

        QCOMPARE(ReadBytes(), bytes);
        QCOMPARE(Entries(), QStringList{kFile});
    }

    void openGivesFirstThreePieces_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("pieces");

        const QStringList none;
        // clang-format off
        QTest::newRow("missing file")            << false << QByteArray()                         << none;
        QTest::newRow("empty file")              << true  << QByteArray()                         << none;
        QTest::newRow("empty first line")        << true  << QByteArray("\r\n1000/20/9\r\n")      << none;
        QTest::newRow("one piece")               << true  << QByteArray("5000\r\n")               << QStringList{"5000"};
        QTest::newRow("two pieces")              << true  << QByteArray("5000/30\r\n")            << QStringList{"5000", "30"};
        QTest::newRow("three pieces")            << true  << kOldLine                             << QStringList{"1000", "20", "9"};
        QTest::newRow("fourth piece ignored")    << true  << QByteArray("a/b/c/d\r\n")            << QStringList{"a", "b", "c"};
        QTest::newRow("a single slash")          << true  << QByteArray("/\r\n")                  << QStringList{"", ""};
        QTest::newRow("two slashes")             << true  << QByteArray("//\r\n")                 << QStringList{"", "", ""};
        QTest::newRow("slash inside lvl")        << true  << QByteArray("1000/1//9\r\n")          << QStringList{"1000", "1", ""};
        QTest::newRow("several lines")           << true  << QByteArray("1/2/3\r\n4/5/6\r\n")     << QStringList{"1", "2", "3"};
        QTest::newRow("LF-only lines")           << true  << QByteArray("1/2\n3/4\n5/6\n")        << QStringList{"1", "2\n3", "4\n5"};
        QTest::newRow("LF at the start")         << true  << QByteArray("\n/x\r\n")               << QStringList{"\n", "x"};
        QTest::newRow("lone CR ends the line")   << true  << QByteArray("7/8\r9/10")              << QStringList{"7", "8"};
        QTest::newRow("CR CR LF")                << true  << QByteArray("a\r\r\nb/c")             << QStringList{"a"};
        QTest::newRow("no line end")             << true  << QByteArray("7/8/9")                  << QStringList{"7", "8", "9"};
        QTest::newRow("pieces as they are")      << true  << QByteArray(" 12 /0x1F/ -3\t\r\n")    << QStringList{" 12 ", "0x1F", " -3\t"};
        QTest::newRow("NUL inside a piece")      << true  << QByteArray("a\0b/c", 5)              << QStringList{QString("a") + QChar(0) + "b", "c"};
        QTest::newRow("Windows-1252 characters") << true  << kHighBytes + "/\xE9\xFF/\xA0\r\n"    << QStringList{kHighCharacters, QString::fromUtf16(u"\u00E9\u00FF"), QString::fromUtf16(u"\u00A0")};
        QTest::newRow("undefined bytes")         << true  << QByteArray("\x81\x8D/\x8F\x90/\x9D") << QStringList{QString::fromUtf16(u"\u0081\u008D"), QString::fromUtf16(u"\u008F\u0090"), QString::fromUtf16(u"\u009D")};
        // clang-format on
    }

    void openGivesFirstThreePieces()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, pieces);
        if (exists) {
            QVERIFY(WriteBytes(content));
        }

        QCOMPARE(Strings(OpenState(kFile)), pieces);
        QCOMPARE(ReadBytes(), exists ? content : QByteArray("<unreadable>"));
    }

    void slashInsideLvlReadsBackAsThreePieces()
    {
        SaveState(kFile, Texts("1000", "1/", "9"));
        QCOMPARE(Strings(OpenState(kFile)), (QStringList{"1000", "1", ""}));
    }

    void everyByteReadsBackIntoItself()
    {
        QByteArray bytes;
        for (int b = 0; b < 256; ++b) {
            if (b != '\r' && b != '/') {
                bytes += char(b);
            }
        }
        QVERIFY(WriteBytes(bytes + "\r\n"));

        const std::vector<std::u16string> pieces = OpenState(kFile);
        QCOMPARE(pieces.size(), std::size_t(1));
        QCOMPARE(qsizetype(pieces[0].size()), bytes.size());
        SaveState(kFile, {pieces[0], u"", u""});

        QCOMPARE(ReadBytes(), bytes + "//\r\n");
    }

    void folderNamedInfoDatIsLeftAlone()
    {
        QVERIFY(QDir().mkdir(kFile));
        QVERIFY(WriteBytes("inside", QString(kFile) + "/inside"));

        SaveState(kFile, Texts("1", "2", "3"));

        QVERIFY(QFileInfo(kFile).isDir());
        QCOMPARE(ReadBytes(QString(kFile) + "/inside"), QByteArray("inside"));
        QCOMPARE(QDir(kFile).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"inside"});
        QCOMPARE(Entries(), QStringList{kFile});
        QVERIFY(OpenState(kFile).empty());
    }

    void failedSaveKeepsTheOldLine_data()
    {
        QTest::addColumn<QString>("failure");
        for (const char* failure :
             {"read-only file", "read-only file saved by root", "read-only folder", "disk full",
              "file size limit", "file size limit, through a link",
              "file that cannot be replaced"}) {
            QTest::newRow(failure) << failure;
        }
    }

    void failedSaveKeepsTheOldLine()
    {
        QFETCH(QString, failure);
        FailingDisk disk(failure);
        if (!disk.skipReason.isEmpty()) {
            QSKIP(qPrintable(disk.skipReason));
        }
        const QStringList before = Entries();

        QVERIFY(disk.Save(Texts("123456789", "99", "99")));

        QCOMPARE(ReadBytes(), kOldLine);
        QCOMPARE(Entries(), before);
    }

#ifdef Q_OS_UNIX
    void saveReplacesTheFileALinkLeadsTo()
    {
        QVERIFY(QDir().mkdir("real"));
        QVERIFY(WriteBytes(kOldLine, "real/state.dat"));
        QVERIFY(symlink("real/state.dat", kFile) == 0);

        SaveState(kFile, Texts("1", "2", "3"));

        QVERIFY(QFileInfo(kFile).isSymLink());
        QCOMPARE(ReadBytes("real/state.dat"), QByteArray("1/2/3\r\n"));
        QCOMPARE(QDir("real").entryList(QDir::Files | QDir::Hidden), QStringList{"state.dat"});
        QCOMPARE(Strings(OpenState(kFile)), (QStringList{"1", "2", "3"}));
    }

    void replacedFileKeepsItsMode()
    {
        QVERIFY(WriteBytes(kOldLine));
        QVERIFY(chmod(kFile, 0604) == 0);

        SaveState(kFile, Texts("1", "2", "3"));

        QCOMPARE(ReadBytes(), QByteArray("1/2/3\r\n"));
        QCOMPARE(QFile::permissions(kFile), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                QFile::WriteUser | QFile::ReadOther);
    }
#endif

    void openReadsOnlyWhatABoxCanShow_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<qint64>("rest"); // bytes after the line, left sparse
        QTest::addColumn<QList<int>>("pieceSizes");

        const int limit = int(kPieceLimit);
        const QByteArray longest(limit, 'x');
        const QByteArray tenMegabytes(10 * 1024 * 1024, 'x');
        // clang-format off
        QTest::newRow("three pieces of the longest kept whole")  << longest + "/" + longest + "/" + longest + "/4\r\n"                                            << qint64(0)                  << QList<int>{limit, limit, limit};
        QTest::newRow("40000 characters in each")                << QByteArray(40000, 'a') + "/" + QByteArray(40000, 'b') + "/" + QByteArray(40000, 'c') + "\r\n" << qint64(0)                  << QList<int>{40000, 40000, 40000};
        QTest::newRow("a longer piece is cut and ends the line") << "1/" + longest + "y/3\r\n"                                                                    << qint64(0)                  << QList<int>{1, limit};
        QTest::newRow("10 MB on one line")                       << "1/2/" + tenMegabytes + "\r\n"                                                                << qint64(0)                  << QList<int>{1, 1, limit};
        QTest::newRow("10 MB without CR")                        << tenMegabytes                                                                                  << qint64(0)                  << QList<int>{limit};
        QTest::newRow("short line before 1 GB")                  << QByteArray("1/2/3\r\n")                                                                       << qint64(1024) * 1024 * 1024 << QList<int>{1, 1, 1};
        // clang-format on
    }

    void openReadsOnlyWhatABoxCanShow()
    {
        QFETCH(QByteArray, line);
        QFETCH(qint64, rest);
        QFETCH(QList<int>, pieceSizes);
        QVERIFY(WriteBytes(line));
        if (rest > 0 && !QFile::resize(kFile, line.size() + rest)) {
            QSKIP("the file system cannot hold a large sparse file");
        }

        QList<int> sizes;
        for (const std::u16string& piece : OpenState(kFile)) {
            sizes << int(piece.size());
        }

        QCOMPARE(sizes, pieceSizes);
    }

#ifdef Q_OS_UNIX
    // Endless or blocking sources: a box can take only so much, and Open must
    // neither wait for a writer nor read on without end.
    void openOfAnEndlessSourceIsQuickAndSmall_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("pieceSize"); // of the one piece, or -1 for none
        QTest::newRow("link to /dev/zero") << "/dev/zero" << -1;
        QTest::newRow("link to /dev/urandom") << "/dev/urandom" << -1;
        QTest::newRow("FIFO without a writer") << "fifo" << -1;
        QTest::newRow("link to a FIFO") << "link to fifo" << -1;
        QTest::newRow("50 GB sparse file") << "sparse" << int(kPieceLimit);
    }

    void openOfAnEndlessSourceIsQuickAndSmall()
    {
        QFETCH(QString, source);
        QFETCH(int, pieceSize);
        const EndlessSource made = MakeEndlessSource(source, kFile);
        if (made == EndlessSource::NoSparseFiles) {
            QSKIP("the file system cannot hold a 50 GB sparse file");
        }
        QCOMPARE(made, EndlessSource::Made);

        std::vector<std::u16string> pieces;
        QElapsedTimer clock;
        clock.start();
        const qint64 growth = peakmemory::GrowthKiB([&] { pieces = OpenState(kFile); });
        const qint64 elapsed = clock.elapsed();

        QCOMPARE(int(pieces.size()), pieceSize < 0 ? 0 : 1);
        if (pieceSize >= 0) {
            QCOMPARE(pieces[0], std::u16string(std::size_t(pieceSize), u'\0'));
        }
        QVERIFY2(elapsed < 1000, qPrintable(QString("took %1 ms").arg(elapsed)));
        QVERIFY2(growth >= 0 && growth < 64 * 1024,
                 qPrintable(QString("the peak memory rose by %1 KiB").arg(growth)));
        qInfo("%s: %lld ms, peak memory +%lld KiB", qPrintable(source), elapsed, growth);

        SaveState(kFile, Texts("1", "2", "3")); // nor does Save wait or write there
        QCOMPARE(QFileInfo(kFile).size(), source == "sparse" ? qint64(7) : qint64(0));
    }

    // A link that another user planted in a shared sticky folder such as /tmp
    // leads neither Save nor Open anywhere, as with the kernel's
    // fs.protected_symlinks, whether or not this machine has it on.
    void linksInASharedFolder_data()
    {
        QTest::addColumn<QString>("linkOwner");
        QTest::addColumn<bool>("followed");
        QTest::newRow("planted by another user") << "other user" << false;
        QTest::newRow("made by the user") << "user" << true;
        QTest::newRow("made by the folder's owner") << "folder owner" << true;
    }

    void linksInASharedFolder()
    {
        QFETCH(QString, linkOwner);
        QFETCH(bool, followed);
        if (!IsRoot()) {
            QSKIP("two users need a test run as root");
        }
        // nobody plants the link in a sticky folder that anyone may write; root
        // owns the folder unless the link is to be its owner's, and root saves
        // unless the link is to be the saving user's own.
        QVERIFY(chmod(".", 0755) == 0);
        QVERIFY(QDir().mkdir("shared") && chmod("shared", 01777) == 0);
        if (linkOwner == "folder owner") {
            QVERIFY(chown("shared", kNobody, kNobody) == 0);
        }
        QVERIFY(QDir().mkdir("home") && chmod("home", 0777) == 0);
        QVERIFY(WriteBytes("export PATH\n", "home/.profile") && chmod("home/.profile", 0666) == 0);
        const char* link = "shared/info.dat";
        QVERIFY(RunAsNobody([&] {
            if (symlink("../home/.profile", link) != 0) {
                _exit(3);
            }
        }));
        QVERIFY(QFileInfo(link).isSymLink());

        std::vector<std::u16string> pieces;
        const auto saveAndOpen = [&] {
            SaveState(link, Texts("1", "2", "3"));
            pieces = OpenState(link);
        };
        if (linkOwner == "user") {
            QVERIFY(RunAsNobody([&] {
                saveAndOpen();
                if (pieces.size() != 3) {
                    _exit(3);
                }
            }));
            pieces = {u"1", u"2", u"3"};
        } else {
            saveAndOpen();
        }

        QCOMPARE(ReadBytes("home/.profile"),
                 followed ? QByteArray("1/2/3\r\n") : QByteArray("export PATH\n"));
        QCOMPARE(pieces.size(), followed ? std::size_t(3) : std::size_t(0));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QDir("shared").entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                          QDir::NoDotAndDotDot),
                 QStringList{"info.dat"});
        QCOMPARE(QDir("home").entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot),
                 QStringList{".profile"});
    }

    void saveNeverCreatesTheFileADanglingLinkNames()
    {
        QVERIFY(symlink("elsewhere.dat", kFile) == 0);

        SaveState(kFile, Texts("1", "2", "3"));

        QVERIFY(QFileInfo(kFile).isSymLink());
        QVERIFY(!QFileInfo::exists("elsewhere.dat"));
        QCOMPARE(Entries(), QStringList{kFile});
        QVERIFY(OpenState(kFile).empty());
    }

    // A save keeps what the file is: its owner and group, its mode and its names.
    void saveKeepsOwnerGroupModeAndLinks_data()
    {
        QTest::addColumn<QString>("who");
        QTest::newRow("root saves a file of another user") << "root";
        QTest::newRow("a user saves a file of another owner") << "user";
        QTest::newRow("a file with two names") << "hard link";
    }

    void saveKeepsOwnerGroupModeAndLinks()
    {
        QFETCH(QString, who);
        if (who != "hard link" && !IsRoot()) {
            QSKIP("two users need a test run as root");
        }
        QVERIFY(WriteBytes(kOldLine));
        if (who == "root") {
            QVERIFY(chown(kFile, kNobody, kNobody) == 0 && chmod(kFile, 0640) == 0);
        } else if (who == "user") {
            // root's file that the group and others may write, in a folder they may too
            QVERIFY(chmod(kFile, 0666) == 0 && chmod(".", 0777) == 0);
        } else {
            QVERIFY(link(kFile, "other name") == 0);
        }
        const struct stat before = StatusOf(kFile);
        const QStringList entries = Entries();

        if (who == "user") {
            QVERIFY(RunAsNobody([] { SaveState(kFile, Texts("1", "2", "3")); }));
        } else {
            SaveState(kFile, Texts("1", "2", "3"));
        }

        const struct stat after = StatusOf(kFile);
        QCOMPARE(ReadBytes(), QByteArray("1/2/3\r\n"));
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_nlink, before.st_nlink);
        QCOMPARE(Entries(), entries);
        if (who == "hard link") {
            QCOMPARE(ReadBytes("other name"), QByteArray("1/2/3\r\n"));
        }
    }

    // Saves killed part-way leave temporary files that are never more open than
    // the file they were to replace, and the next save removes them; a temporary
    // file that a save under way holds stays.
    void killedSavesLeaveNothingBehind()
    {
        QVERIFY(WriteBytes(kOldLine) && chmod(kFile, 0640) == 0);
        const StateTexts texts = Texts(QString(kPieceLimit, 'x'), "2", "3");
        int kills = 0;
        for (; kills < 60; ++kills) {
            const pid_t child = fork();
            if (child == 0) {
                for (;;) {
                    SaveState(kFile, texts);
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500 + 97 * kills % 1500));
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        QStringList leftovers = Entries();
        leftovers.removeOne(kFile);
        for (const QString& name : leftovers) {
            const struct stat status = StatusOf(qPrintable(name));
            QVERIFY2((status.st_mode & 07777 & ~0640) == 0,
                     qPrintable(name + QString(" has the mode %1").arg(status.st_mode, 0, 8)));
        }
        qInfo("%d kills left %lld temporary files", kills, qsizetype(leftovers.size()));

        // A save of another copy of the program, under way.
        const char* busy = "info.dat.4711.tmp";
        QVERIFY(WriteBytes("", busy));
        QFile held(busy);
        QVERIFY(held.open(QIODevice::ReadOnly));
        QCOMPARE(flock(held.handle(), LOCK_EX | LOCK_NB), 0);
        SaveState(kFile, Texts("1", "2", "3"));

        QCOMPARE(ReadBytes(), QByteArray("1/2/3\r\n"));
        QCOMPARE(Entries(), (QStringList{kFile, busy}));
        held.close();
        SaveState(kFile, Texts("4", "5", "6"));
        QCOMPARE(Entries(), QStringList{kFile});
    }
#endif

  private:
    std::unique_ptr<QTemporaryDir> dir;
};

QTEST_APPLESS_MAIN(TestStateFile)
#include "tst_statefile.moc"
