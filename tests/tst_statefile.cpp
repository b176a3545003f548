// The state file info.dat: the exact bytes written and read, and every failure
// of the disk keeping the line saved before.
#include "endlesssource.h"
#include "filebytes.h"
#include "peakmemory.h"
#include "processsignals.h"
#include "statefile.h"
#include "threadwork.h"
#include "workingdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>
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
#include <sched.h>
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

// Two ordinary users who share a group: nobody, who runs the program, and
// another member of the group. Neither needs an entry in /etc/passwd.
constexpr uid_t kOtherUser = 4242;
constexpr gid_t kSharedGroup = 4343;

// Runs `work` in a child process as the user `uid` with the primary group
// `gid` and, besides, the shared group; returns the child's exit code, or -1
// when it did not exit. Needs root.
int RunAs(uid_t uid, gid_t gid, const std::function<void()>& work)
{
    const pid_t child = fork();
    if (child == 0) {
        const gid_t groups[] = {kSharedGroup};
        if (setgroups(1, groups) != 0 || setgid(gid) != 0 || setuid(uid) != 0) {
            _exit(2);
        }
        work();
        _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)
               ? WEXITSTATUS(status)
               : -1;
}

// Runs `work` in a child process as the user nobody; true when it ran to its
// end. Needs root.
bool RunAsNobody(const std::function<void()>& work)
{
    return RunAs(kNobody, kNobody, work) == 0;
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

// SaveState of "1/2/3", then OpenState, as an ordinary user (nobody when the
// test runs as root, given the working directory and info.dat first); how
// many pieces came back, or -1 when the child did not run.
int SaveAndOpenAsUser()
{
    if (!IsRoot()) {
        SaveState("info.dat", {u"1", u"2", u"3"});
        return int(OpenState("info.dat").size());
    }
    const int code = RunAs(kNobody, kNobody, [] {
        SaveState("info.dat", {u"1", u"2", u"3"});
        _exit(10 + int(OpenState("info.dat").size()));
    });
    return code >= 10 ? code - 10 : -1;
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
#ifdef Q_OS_WIN
        // Windows has failures of its own (the read-only attribute, a file
        // another program holds): tst_statefile_windows arranges them.
        skipReason = "on Windows, tst_statefile_windows has this system's failures";
#endif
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
        if (failure.startsWith("read-only") && failure != "read-only file saved by root") {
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

// Each case runs in a working directory of its own.
class StateFileCases : public QObject {
    Q_OBJECT

  private slots:
    void init()
    {
        dir = EnterNewWorkingDir();
        QVERIFY(dir);
    }

    void cleanup() { LeaveWorkingDir(dir); }

  protected:
    static void AddFailures(std::initializer_list<const char*> failures)
    {
        QTest::addColumn<QString>("failure");
        for (const char* failure : failures) {
            QTest::newRow(failure) << failure;
        }
    }

    static void CheckFailedSaveKeepsTheOldLine()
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
    // A save keeps what the file is: its owner and group, its mode and its names.
    static void CheckSaveKeepsOwnerGroupModeAndLinks()
    {
        QFETCH(QString, who);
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
#endif

  private:
    std::unique_ptr<QTemporaryDir> dir;
};

// The cases that any user can run.
class TestStateFile : public StateFileCases {
    Q_OBJECT

  private slots:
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

#ifdef Q_OS_UNIX
    // A folder's rights bind what a save may do to the folder, not to a file
    // in it that the user may write: in a folder the user may search but not
    // list, or not write, the user's own info.dat is opened, and saved in
    // place where no new file can be made beside it.
    void folderRightsBindOnlyTheFolder_data()
    {
        QTest::addColumn<int>("mode"); // of the working folder, the user's own
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("saved"); // empty: no info.dat
        QTest::addColumn<int>("opened");
        // clang-format off
        QTest::newRow("0300 (no reading), no file yet")    << 0300 << false << QByteArray("1/2/3\r\n") << 3;
        QTest::newRow("0300 (no reading)")                 << 0300 << true  << QByteArray("1/2/3\r\n") << 3;
        QTest::newRow("0100 (search only)")                << 0100 << true  << QByteArray("1/2/3\r\n") << 3;
        QTest::newRow("0500 (no writing)")                 << 0500 << true  << QByteArray("1/2/3\r\n") << 3;
        QTest::newRow("0100 (search only), no file")       << 0100 << false << QByteArray()             << 0;
        // clang-format on
    }

    void folderRightsBindOnlyTheFolder()
    {
        QFETCH(int, mode);
        QFETCH(bool, exists);
        QFETCH(QByteArray, saved);
        QFETCH(int, opened);
        if (exists) {
            QVERIFY(WriteBytes(kOldLine) && chmod(kFile, 0644) == 0);
        }
        if (IsRoot()) {
            QVERIFY(chown(".", kNobody, kNobody) == 0);
            QVERIFY(!exists || chown(kFile, kNobody, kNobody) == 0);
        }
        QVERIFY(chmod(".", mode_t(mode)) == 0);
        const auto restore = qScopeGuard([] { chmod(".", 0700); });

        const int pieces = SaveAndOpenAsUser();

        chmod(".", 0700);
        QCOMPARE(pieces, opened);
        QCOMPARE(Entries(), saved.isEmpty() ? QStringList() : QStringList{kFile});
        if (!saved.isEmpty()) {
            QCOMPARE(ReadBytes(), saved);
        }
        if (exists) {
            QCOMPARE(StatusOf(kFile).st_mode & 07777, mode_t(0644));
        }
    }
#endif

    void failedSaveKeepsTheOldLine_data()
    {
        AddFailures({"read-only file", "file size limit", "file size limit, through a link"});
    }

    void failedSaveKeepsTheOldLine()
    {
        // The rows above, through the check that every failing save meets.
        CheckFailedSaveKeepsTheOldLine();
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
        QTest::newRow("a longer piece is cut, the next one kept") << "1/" + longest + "y/3\r\n"                                                                   << qint64(0)                  << QList<int>{1, limit, 1};
        QTest::newRow("70000 characters in the second")          << "1/" + QByteArray(70000, '2') + "/9"                                                        << qint64(0)                  << QList<int>{1, limit, 1};
        QTest::newRow("one character too many in the first")     << QByteArray(limit + 1, '1') + "/20/9"                                                        << qint64(0)                  << QList<int>{limit, 2, 1};
        QTest::newRow("500 KB in the first")                     << QByteArray(500 * 1024, '1') + "/20/9\r\n"                                                   << qint64(0)                  << QList<int>{limit, 2, 1};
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

        // Bytes read, not time taken: a busy machine slows Open down, but only a
        // fault makes it read more. An Open that waited or read without end
        // would never return; CTest's timeout ends the run then.
        std::vector<std::u16string> pieces;
        qint64 bytesRead = -1;
        const qint64 growth = peakmemory::GrowthKiB(
            [&] { bytesRead = threadwork::BytesRead([&] { pieces = OpenState(kFile); }); });

        QCOMPARE(int(pieces.size()), pieceSize < 0 ? 0 : 1);
        if (pieceSize >= 0) {
            QCOMPARE(pieces[0], std::u16string(std::size_t(pieceSize), u'\0'));
        }
        QVERIFY2(bytesRead >= 0 && bytesRead <= qint64(kStateLineBound),
                 qPrintable(QString("Open read %1 bytes").arg(bytesRead)));
        QVERIFY2(growth >= 0 && growth < 64 * 1024,
                 qPrintable(QString("the peak memory rose by %1 KiB").arg(growth)));
        qInfo("%s: %lld bytes read, peak memory +%lld KiB", qPrintable(source), bytesRead, growth);

        SaveState(kFile, Texts("1", "2", "3")); // nor does Save wait or write there
        QCOMPARE(QFileInfo(kFile).size(), source == "sparse" ? qint64(7) : qint64(0));
    }

    void saveKeepsOwnerGroupModeAndLinks_data()
    {
        QTest::addColumn<QString>("who");
        QTest::newRow("a file with two names") << "hard link";
    }

    void saveKeepsOwnerGroupModeAndLinks()
    {
        // The rows above; the check itself is shared by both classes.
        CheckSaveKeepsOwnerGroupModeAndLinks();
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
};

// The cases that need root: two users, a mount, a file attribute and root's
// own saves. They run as a CTest entry of their own (label needs-root), which
// reports itself skipped when run as another user, so that nobody takes a
// run as another user for a run of them all.
class TestStateFileAsRoot : public StateFileCases {
    Q_OBJECT

  private slots:
    void initTestCase()
    {
#ifdef Q_OS_WIN
        QSKIP("these cases are POSIX's (two users, mounts, file attributes); on Windows, "
              "tst_statefile_windows has this system's");
#endif
        if (!IsRoot()) {
            QSKIP("these cases need root (two users, mounts, file attributes); "
                  "run as root to run them");
        }
    }

    void failedSaveKeepsTheOldLine_data()
    {
        AddFailures({"read-only file saved by root", "disk full", "file that cannot be replaced"});
    }

    void failedSaveKeepsTheOldLine()
    {
        // The rows above, which need root, through the same check.
        CheckFailedSaveKeepsTheOldLine();
    }

#ifdef Q_OS_UNIX
    void saveKeepsOwnerGroupModeAndLinks_data()
    {
        QTest::addColumn<QString>("who");
        QTest::newRow("root saves a file of another user") << "root";
        QTest::newRow("a user saves a file of another owner") << "user";
    }

    void saveKeepsOwnerGroupModeAndLinks()
    {
        // The rows above; the check itself is shared by both classes.
        CheckSaveKeepsOwnerGroupModeAndLinks();
    }

    // A link leads Save and Open only when it is the user's or root's, wherever
    // it stands: another user's link is taken for a dangling one, at every hop
    // of the path the name resolves through, in a folder that others may write
    // (a sticky /tmp, a group's shared folder) and in one that only the user
    // may write now (a link planted while it was shared stays after).
    void linksInASharedFolder_data()
    {
        QTest::addColumn<QString>("folder");    // the folder that holds the links
        QTest::addColumn<QString>("path");      // how info.dat leads to the file
        QTest::addColumn<QString>("linkOwner"); // of the link judged
        QTest::addColumn<bool>("followed");

        // clang-format off
        QTest::newRow("sticky world-writable folder, another user's link")        << "sticky world-writable" << "link"        << "other" << false;
        QTest::newRow("sticky world-writable folder, the user's link")            << "sticky world-writable" << "link"        << "user"  << true;
        QTest::newRow("sticky world-writable folder, root's link")                << "sticky world-writable" << "link"        << "root"  << true;
        QTest::newRow("another user's sticky folder, that user's link")           << "another user's sticky" << "link"        << "other" << false;
        QTest::newRow("group-shared folder, another member's link")               << "group-shared"          << "link"        << "other" << false;
        QTest::newRow("group-shared sticky folder, another member's link")        << "group-shared sticky"   << "link"        << "other" << false;
        QTest::newRow("group-shared folder, the user's link")                     << "group-shared"          << "link"        << "user"  << true;
        QTest::newRow("group-shared folder, root's link")                         << "group-shared"          << "link"        << "root"  << true;
        QTest::newRow("the user's own folder, another user's link")               << "the user's own"        << "link"        << "other" << false;
        QTest::newRow("root's own folder, another user's link")                   << "root's own"            << "link"        << "other" << false;
        QTest::newRow("the user's own folder, the user's link")                   << "the user's own"        << "link"        << "user"  << true;
        QTest::newRow("another user's own folder, that user's link")              << "another user's own"    << "link"        << "other" << false;
        QTest::newRow("sticky world-writable folder, another user's 2nd link")    << "sticky world-writable" << "chain"       << "other" << false;
        QTest::newRow("group-shared folder, another member's 2nd link")           << "group-shared"          << "chain"       << "other" << false;
        QTest::newRow("sticky world-writable folder, the user's 2nd link")        << "sticky world-writable" << "chain"       << "user"  << true;
        QTest::newRow("the user's own folder, another user's 2nd link")           << "the user's own"        << "chain"       << "other" << false;
        QTest::newRow("sticky world-writable folder, another user's folder link") << "sticky world-writable" << "folder link" << "other" << false;
        QTest::newRow("group-shared folder, the user's folder link")              << "group-shared"          << "folder link" << "user"  << true;
        // clang-format on
    }

    void linksInASharedFolder()
    {
        QFETCH(QString, folder);
        QFETCH(QString, path);
        QFETCH(QString, linkOwner);
        QFETCH(bool, followed);
        // nobody's private file, which the other user can neither read nor write.
        QVERIFY(chmod(".", 0755) == 0);
        QVERIFY(QDir().mkdir("home") && chown("home", kNobody, kNobody) == 0 &&
                chmod("home", 0700) == 0);
        const QByteArray secret("only nobody's\n");
        QVERIFY(WriteBytes(secret, "home/private") &&
                chown("home/private", kNobody, kNobody) == 0 && chmod("home/private", 0600) == 0);

        struct FolderKind {
            const char* name;
            mode_t mode;
            uid_t owner;
        };
        const std::array<FolderKind, 7> kinds{
            { {"sticky world-writable", 01777, 0},
              {"another user's sticky", 01777, kOtherUser},
              {"group-shared", 02770, 0},
              {"group-shared sticky", 03770, 0},
              {"the user's own", 0755, kNobody},
              {"root's own", 0755, 0},
              {"another user's own", 0755, kOtherUser},
            }};
        const auto kind = std::find_if(kinds.begin(), kinds.end(), [&](const FolderKind& each) {
            return folder == QLatin1String(each.name);
        });
        QVERIFY(kind != kinds.end());
        QVERIFY(QDir().mkdir("shared") && chown("shared", kind->owner, kSharedGroup) == 0 &&
                chmod("shared", kind->mode) == 0);

        // Each link is made by root and given to its owner: the owner counts,
        // not who could have made it. In a chain the user's own info.dat leads
        // on to the link under judgement.
        const uid_t judgedOwner = linkOwner == "other"  ? kOtherUser
                                  : linkOwner == "user" ? kNobody
                                                        : 0;
        const auto makeLink = [](const QByteArray& target, const char* name, uid_t owner) {
            return symlink(target.constData(), name) == 0 &&
                   lchown(name, owner, owner == 0 ? 0 : kSharedGroup) == 0;
        };
        const char* link = "shared/info.dat";
        if (path == "link") {
            QVERIFY(makeLink("../home/private", link, judgedOwner));
        } else if (path == "chain") {
            // From the root of the file system, so that a walk begins there too.
            const QByteArray next = QDir::current().absoluteFilePath("shared/info.real").toUtf8();
            QVERIFY(makeLink(next, link, kNobody));
            QVERIFY(makeLink("../home/private", "shared/info.real", judgedOwner));
        } else {
            QVERIFY(makeLink("away/private", link, kNobody));
            QVERIFY(makeLink("../home", "shared/away", judgedOwner));
        }
        QCOMPARE(ReadBytes(link), secret); // the kernel itself follows them all
        const QStringList links = QDir("shared").entryList(QDir::AllEntries | QDir::Hidden |
                                                           QDir::System | QDir::NoDotAndDotDot);

        // The user saves, then opens: the exit code tells how many pieces came.
        const int opened = RunAs(kNobody, kNobody, [&] {
            SaveState(link, Texts("1", "2", "3"));
            _exit(10 + int(OpenState(link).size()));
        });

        QCOMPARE(opened, followed ? 13 : 10);
        QCOMPARE(ReadBytes("home/private"), followed ? QByteArray("1/2/3\r\n") : secret);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QDir("shared").entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                          QDir::NoDotAndDotDot),
                 links);
        QCOMPARE(QDir("home").entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot),
                 QStringList{"private"});
    }
#endif

#ifdef Q_OS_LINUX
    // In an append-only folder (chattr +a) a new name can be made but never
    // renamed or removed, and in an immutable one (+i) none can be made: a
    // save writes info.dat itself and leaves no temporary file behind.
    void saveInAFolderWhoseNamesStay_data()
    {
        QTest::addColumn<int>("flag");
        QTest::addColumn<bool>("exists");
        QTest::newRow("append-only folder") << int(FS_APPEND_FL) << true;
        QTest::newRow("append-only folder, no file yet") << int(FS_APPEND_FL) << false;
        QTest::newRow("immutable folder") << int(FS_IMMUTABLE_FL) << true;
    }

    void saveInAFolderWhoseNamesStay()
    {
        QFETCH(int, flag);
        QFETCH(bool, exists);
        QVERIFY(!exists || WriteBytes(kOldLine + "and more\r\n"));
        const int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(folder >= 0);
        const auto setFlag = [folder, flag](bool on) {
            int flags = 0;
            if (ioctl(folder, FS_IOC_GETFLAGS, &flags) != 0) {
                return false;
            }
            flags = on ? flags | flag : flags & ~flag;
            return ioctl(folder, FS_IOC_SETFLAGS, &flags) == 0;
        };
        if (!setFlag(true)) {
            close(folder);
            QSKIP("this file system cannot mark a folder so");
        }
        const auto unmark = qScopeGuard([&] {
            setFlag(false);
            close(folder);
        });

        SaveState(kFile, Texts("1", "2", "3"));
        SaveState(kFile, Texts("4", "5", "6"));

        QCOMPARE(Entries(), QStringList{kFile});
        QCOMPARE(ReadBytes(), QByteArray("4/5/6\r\n"));
        QCOMPARE(Strings(OpenState(kFile)), (QStringList{"4", "5", "6"}));
    }
#endif

#ifdef Q_OS_LINUX
    // A file mounted on info.dat, as a container gets it (docker run -v
    // ./info.dat:/app/info.dat), cannot be renamed over: the save writes the
    // line into it and leaves no temporary file. The mount lives in a mount
    // namespace of a child process's own, which runs as root.
    void saveIntoAFileMountedOnTheName()
    {
        QVERIFY(WriteBytes(kOldLine, "outside.dat") && WriteBytes("under the mount"));
        constexpr int kCannotMount = 77;
        const int opened = RunAs(0, 0, [&] {
            if (unshare(CLONE_NEWNS) != 0 ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("outside.dat", kFile, nullptr, MS_BIND, nullptr) != 0) {
                _exit(kCannotMount);
            }
            SaveState(kFile, Texts("1", "2", "3"));
            _exit(Entries() == QStringList{kFile, "outside.dat"} ? 10 + int(OpenState(kFile).size())
                                                                 : 1);
        });
        if (opened == kCannotMount) {
            QSKIP("this system cannot bind-mount a file in a mount namespace of its own");
        }

        QCOMPARE(opened, 13);
        QCOMPARE(ReadBytes("outside.dat"), QByteArray("1/2/3\r\n"));
        QCOMPARE(ReadBytes(), QByteArray("under the mount"));
        QCOMPARE(Entries(), (QStringList{kFile, "outside.dat"}));
    }
#endif

#ifdef Q_OS_LINUX
    // A file that is rewritten in place grows where the file system cannot
    // allocate room ahead (ramfs, like some network file systems, has no
    // fallocate): the long line is saved all the same.
    void inPlaceSaveGrowsWithoutFallocate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("a file with two names") << "hard link";
        QTest::newRow("a file behind a link") << "symbolic link";
    }

    void inPlaceSaveGrowsWithoutFallocate()
    {
        QFETCH(QString, name);
        QVERIFY(QDir().mkdir("ramfs"));
        if (mount("ramfs", "ramfs", "ramfs", 0, nullptr) != 0) {
            QSKIP("this system cannot mount a ramfs"); // a container without CAP_SYS_ADMIN
        }
        const QString home = QDir::currentPath();
        const auto unmount = qScopeGuard([&] {
            QDir::setCurrent(home);
            umount2("ramfs", MNT_DETACH);
        });
        QVERIFY(QDir::setCurrent("ramfs"));
        // glibc then writes a zero byte into every block, reading first the
        // blocks that may hold data, which a write-only descriptor cannot.
        QVERIFY(WriteBytes(QByteArray(5000, 'p'), "probe"));
        const int probe = open("probe", O_WRONLY | O_CLOEXEC);
        QVERIFY(probe >= 0);
        const int allocated = posix_fallocate(probe, 0, 20000);
        close(probe);
        QVERIFY(QFile::remove("probe"));
        if (allocated == 0) {
            QSKIP("this kernel's ramfs allocates ahead");
        }
        const QByteArray old = QByteArray(5000, 'o') + "/2/3\r\n"; // 5,006 bytes
        QVERIFY(WriteBytes(old, "target.dat"));
        QVERIFY(name == "hard link" ? link("target.dat", kFile) == 0
                                    : symlink("target.dat", kFile) == 0);
        const QString exp(17998, '7');

        SaveState(kFile, Texts(exp, "2", "3"));

        const QByteArray line = exp.toLatin1() + "/2/3\r\n"; // 18,004 bytes
        QCOMPARE(ReadBytes("target.dat").size(), line.size());
        QCOMPARE(ReadBytes("target.dat"), line);
        QCOMPARE(ReadBytes(), line);
        QCOMPARE(Entries(), (QStringList{kFile, "target.dat"}));
    }
#endif
};

// "--as-root" before Qt Test's own arguments runs the cases that need root.
int main(int argc, char* argv[])
{
    if (argc > 1 && std::string_view(argv[1]) == "--as-root") {
        TestStateFileAsRoot cases;
        argv[1] = argv[0];
        return QTest::qExec(&cases, argc - 1, argv + 1);
    }
    TestStateFile cases;
    return QTest::qExec(&cases, argc, argv);
}
#include "tst_statefile.moc"
