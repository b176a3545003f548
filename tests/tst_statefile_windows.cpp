// The state file on Windows' terms: attributes, hard links, share modes,
// devices and pipes, wide names, the temporary files of killed saves and the
// console's Ctrl+C. Run under Wine, which shows most of it; where it cannot,
// the case says so as it skips.
#include "filebytes.h"
#include "processsignals.h"
#include "statefile.h"
#include "workingdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <string_view>

namespace {

constexpr wchar_t kFile[] = L"info.dat";
const QByteArray kOldLine("1000/20/9\r\n");
const QByteArray kNewLine("1/2/3\r\n");

StateTexts NewTexts()
{
    return {u"1", u"2", u"3"};
}

QStringList Entries(const QString& folder = ".")
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

bool IsWine()
{
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

struct FileFacts {
    bool found = false;
    DWORD attributes = 0;
    DWORD links = 0;
    quint64 index = 0; // which file the name leads to
};

FileFacts FactsOf(const wchar_t* name)
{
    FileFacts facts;
    const HANDLE file = ::CreateFileW(
        name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    BY_HANDLE_FILE_INFORMATION info = {};
    if (file != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(file, &info)) {
        facts = {true, info.dwFileAttributes, info.nNumberOfLinks,
                 (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    }
    if (file != INVALID_HANDLE_VALUE) {
        ::CloseHandle(file);
    }
    return facts;
}

// Gives `name` an owner that is neither this user nor Administrators; true
// where the file then has it.
bool GiveToAnotherOwner(const wchar_t* name)
{
    PSID other = nullptr;
    if (!::ConvertStringSidToSidW(L"S-1-5-21-1-2-3-4242", &other)) {
        return false;
    }
    const bool set = ::SetNamedSecurityInfoW(const_cast<wchar_t*>(name), SE_FILE_OBJECT,
                                             OWNER_SECURITY_INFORMATION, other, nullptr, nullptr,
                                             nullptr) == ERROR_SUCCESS;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const bool has =
        set &&
        ::GetNamedSecurityInfoW(name, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                nullptr, nullptr, &descriptor) == ERROR_SUCCESS &&
        ::EqualSid(owner, other);
    ::LocalFree(descriptor);
    ::LocalFree(other);
    return has;
}

// A handle that another program might hold on a file, with its sharing.
class HeldFile {
  public:
    HeldFile(const wchar_t* name, DWORD access, DWORD share)
        : handle(::CreateFileW(name, access, share, nullptr, OPEN_ALWAYS, 0, nullptr))
    {
    }
    ~HeldFile() { Release(); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool IsOpen() const { return handle != INVALID_HANDLE_VALUE; }
    void Release()
    {
        if (IsOpen()) {
            ::CloseHandle(handle);
            handle = INVALID_HANDLE_VALUE;
        }
    }
    // What this handle reads from the start.
    QByteArray ReadAll() const
    {
        char bytes[256];
        DWORD got = 0;
        OVERLAPPED at = {};
        return ::ReadFile(handle, bytes, sizeof bytes, &got, &at) ? QByteArray(bytes, int(got))
                                                                  : QByteArray("<unreadable>");
    }

  private:
    HANDLE handle;
};

} // namespace

class TestStateFileWindows : public QObject {
    Q_OBJECT

  private slots:
    void init()
    {
        dir = EnterNewWorkingDir();
        QVERIFY(dir);
    }

    void cleanup()
    {
        // A read-only file would keep its folder.
        for (const QString& name : Entries()) {
            ::SetFileAttributesW(reinterpret_cast<const wchar_t*>(name.utf16()),
                                 FILE_ATTRIBUTE_NORMAL);
        }
        LeaveWorkingDir(dir);
    }

    // A save puts a new file in the old one's place, so that a reader of the
    // old file reads the old line whole to its end; the new file carries the
    // old one's attributes.
    void saveReplacesTheFileWhole_data()
    {
        QTest::addColumn<quint32>("attributes");
        QTest::newRow("plain") << quint32(FILE_ATTRIBUTE_ARCHIVE);
        QTest::newRow("hidden") << quint32(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
        QTest::newRow("hidden system, not indexed") << quint32(
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    }

    void saveReplacesTheFileWhole()
    {
        QFETCH(quint32, attributes);
        QVERIFY(WriteBytes(kOldLine + "and a second line\r\n"));
        QVERIFY(::SetFileAttributesW(kFile, attributes));
        const FileFacts before = FactsOf(kFile);
        HeldFile reader(kFile, GENERIC_READ,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        QVERIFY(reader.IsOpen());

        SaveState(kFile, NewTexts());

        QCOMPARE(ReadBytes(), kNewLine);
        QCOMPARE(reader.ReadAll(), kOldLine + "and a second line\r\n");
        const FileFacts after = FactsOf(kFile);
        QVERIFY(after.index != before.index);
        QCOMPARE(after.attributes, before.attributes);
        // The old file goes with its last reader.
        reader.Release();
        QCOMPARE(Entries(), QStringList{"info.dat"});
    }

    // Failures of the kind Windows has: the file stays as it was and nothing
    // is left beside it.
    void failedSaveKeepsTheOldLine_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("read-only attribute") << "read-only";
        QTest::newRow("read-only file with two names") << "read-only hard link";
        QTest::newRow("held by another program, shared with none") << "held";
        QTest::newRow("held by another program, shared for reading") << "held for reading";
    }

    void failedSaveKeepsTheOldLine()
    {
        QFETCH(QString, failure);
        QVERIFY(WriteBytes(kOldLine));
        std::unique_ptr<HeldFile> held;
        if (failure.startsWith("read-only")) {
            if (failure.endsWith("hard link")) {
                QVERIFY(::CreateHardLinkW(L"other.dat", kFile, nullptr));
            }
            QVERIFY(::SetFileAttributesW(kFile, FILE_ATTRIBUTE_READONLY));
        } else {
            const DWORD share = failure == "held" ? 0 : FILE_SHARE_READ;
            held = std::make_unique<HeldFile>(kFile, GENERIC_READ, share);
            QVERIFY(held->IsOpen());
        }
        const FileFacts before = FactsOf(kFile);
        const QStringList entries = Entries();

        SaveState(kFile, NewTexts());

        held.reset();
        QCOMPARE(ReadBytes(), kOldLine);
        QCOMPARE(FactsOf(kFile).attributes, before.attributes);
        QCOMPARE(FactsOf(kFile).index, before.index);
        QCOMPARE(Entries(), entries);
    }

    // A file with several names, one of another owner, or one that another
    // program holds open and lets others write but not remove, is written in
    // place: every name keeps leading to the one file, which keeps its owner
    // and holds the new line and nothing of the old.
    void saveWritesInPlace_data()
    {
        QTest::addColumn<QString>("why");
        QTest::addColumn<QByteArray>("old");
        const QByteArray longer = kOldLine + "a much longer second line\r\n";
        QTest::newRow("two names, shorter line") << "hard link" << longer;
        QTest::newRow("two names, longer line") << "hard link" << QByteArray("1\r\n");
        QTest::newRow("held, shared for writing but not removal")
            << "held" << QByteArray("12345/6/7\r\n");
        QTest::newRow("another owner's") << "another owner" << QByteArray("12345/6/7\r\n");
    }

    void saveWritesInPlace()
    {
        QFETCH(QString, why);
        QFETCH(QByteArray, old);
        QVERIFY(WriteBytes(old));
        std::unique_ptr<HeldFile> held;
        if (why == "hard link") {
            QVERIFY(::CreateHardLinkW(L"other.dat", kFile, nullptr));
        } else if (why == "another owner") {
            if (!GiveToAnotherOwner(kFile)) {
                QSKIP(IsWine() ? "Wine keeps no other owner for a file (the owner stays its user)"
                               : "this user may not give a file another owner (no restore "
                                 "privilege)");
            }
        } else {
            held =
                std::make_unique<HeldFile>(kFile, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
            QVERIFY(held->IsOpen());
        }
        const FileFacts before = FactsOf(kFile);
        const QStringList entries = Entries();

        SaveState(kFile, NewTexts());

        if (held) {
            QCOMPARE(held->ReadAll(), kNewLine);
        }
        held.reset();
        QCOMPARE(ReadBytes(), kNewLine);
        const FileFacts after = FactsOf(kFile);
        QCOMPARE(after.index, before.index);
        QCOMPARE(after.links, before.links);
        QCOMPARE(Entries(), entries);
        if (why == "hard link") {
            QCOMPARE(ReadBytes("other.dat"), kNewLine);
        }
    }

    // Devices and pipes by name: Open reads nothing and Save writes nothing,
    // neither waits, and neither even opens them, so a pipe's server sees no
    // client. A console read would wait for a key; a pipe's open connects.
    void devicesAndPipesAreNeverOpened_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("NUL") << "NUL";
        QTest::newRow("CON") << "CON";
        QTest::newRow("CONIN$") << "CONIN$";
        QTest::newRow("COM1") << "COM1";
        QTest::newRow("NUL in a folder") << "sub\\NUL";
        QTest::newRow("a device's own path") << "\\\\.\\NUL";
        QTest::newRow("a named pipe with a server") << "pipe";
    }

    void devicesAndPipesAreNeverOpened()
    {
        QFETCH(QString, name);
        QVERIFY(QDir().mkdir("sub"));
        HANDLE pipe = INVALID_HANDLE_VALUE;
        if (name == "pipe") {
            name = QString("\\\\.\\pipe\\halvex-%1").arg(QRandomGenerator::global()->generate());
            pipe = ::CreateNamedPipeW(reinterpret_cast<const wchar_t*>(name.utf16()),
                                      PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1,
                                      4096, 4096, 0, nullptr);
            QVERIFY(pipe != INVALID_HANDLE_VALUE);
        }
        const std::filesystem::path path(name.toStdU16String());

        const std::vector<std::u16string> pieces = OpenState(path);
        SaveState(path, NewTexts());

        QVERIFY(pieces.empty());
        QCOMPARE(Entries(), QStringList{"sub"});
        QCOMPARE(Entries("sub"), QStringList());
        if (pipe != INVALID_HANDLE_VALUE) {
            OVERLAPPED wait = {};
            wait.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
            const bool connected = ::ConnectNamedPipe(pipe, &wait);
            const DWORD error = ::GetLastError();
            ::CancelIo(pipe);
            ::CloseHandle(wait.hEvent);
            ::CloseHandle(pipe);
            QVERIFY2(!connected && error == ERROR_IO_PENDING,
                     qPrintable(QString("the pipe saw a client (error %1)").arg(error)));
        }
    }

    // Names that the ANSI code page cannot hold: the working directory's and
    // those of the folders on the way.
    void wideNames_data()
    {
        QTest::addColumn<QString>("workingDir");
        QTest::addColumn<QString>("file");
        const QString wide = QString::fromUtf16(u"\u03A9 \u65E5\u672C \u00DC\u0416");
        QTest::newRow("working directory") << wide << "info.dat";
        QTest::newRow("folder on the way") << "plain" << wide + "/info.dat";
        QTest::newRow("full path") << wide << QDir::current().absoluteFilePath(wide + "/info.dat");
    }

    void wideNames()
    {
        QFETCH(QString, workingDir);
        QFETCH(QString, file);
        QVERIFY(QDir().mkdir(workingDir));
        QVERIFY(QDir::setCurrent(workingDir));
        if (!QFileInfo(file).isAbsolute() && file.contains('/')) {
            QVERIFY(QDir().mkdir(file.section('/', 0, 0)));
        } else if (QFileInfo(file).isAbsolute()) {
            QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        }
        const std::filesystem::path path(QDir::toNativeSeparators(file).toStdU16String());
        QVERIFY(WriteBytes(kOldLine, file));

        const std::vector<std::u16string> pieces = OpenState(path);
        SaveState(path, NewTexts());

        QCOMPARE(pieces.size(), std::size_t(3));
        QCOMPARE(QString::fromStdU16String(pieces[0]), QString("1000"));
        QCOMPARE(ReadBytes(file), kNewLine);
        QCOMPARE(Entries(QFileInfo(file).path()), QStringList{"info.dat"});
    }

    // Saves ended part-way by TerminateProcess, and temporary files of
    // another time: the next save removes what nobody holds, and leaves a
    // temporary file that a save under way holds, and every other name.
    void temporaryFilesOfKilledSavesGo()
    {
        QVERIFY(WriteBytes(kOldLine));
        int kills = 0;
        for (; kills < 30; ++kills) {
            PROCESS_INFORMATION child = {};
            STARTUPINFOW startup = {};
            startup.cb = sizeof startup;
            std::wstring command = L"\"" + QCoreApplication::applicationFilePath().toStdWString() +
                                   L"\" --save-forever";
            QVERIFY(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                     nullptr, &startup, &child));
            ::Sleep(20 + 7 * kills % 60);
            ::TerminateProcess(child.hProcess, 9);
            ::WaitForSingleObject(child.hProcess, INFINITE);
            ::CloseHandle(child.hThread);
            ::CloseHandle(child.hProcess);
        }
        QStringList leftovers = Entries();
        leftovers.removeOne("info.dat");
        qInfo("%d kills left %lld temporary files", kills, qsizetype(leftovers.size()));
        const QStringList others{"info.dat.123456789.tmp", "info.dat.12a.tmp", "info.dat.tmp",
                                 "other.dat.1234.tmp"};
        for (const QString& name : others) {
            QVERIFY(WriteBytes("", name));
        }
        QVERIFY(WriteBytes("", "info.dat.87654321.tmp")); // one of another time
        HeldFile busy(L"info.dat.4711.tmp", GENERIC_WRITE, FILE_SHARE_READ);
        QVERIFY(busy.IsOpen());

        SaveState(kFile, NewTexts());

        QStringList expected = QStringList{"info.dat", "info.dat.4711.tmp"} + others;
        expected.sort(Qt::CaseInsensitive);
        QStringList entries = Entries();
        entries.sort(Qt::CaseInsensitive);
        QCOMPARE(entries, expected);
        QCOMPARE(ReadBytes(), kNewLine);
        busy.Release();
        SaveState(kFile, NewTexts());
        expected.removeOne("info.dat.4711.tmp");
        entries = Entries();
        entries.sort(Qt::CaseInsensitive);
        QCOMPARE(entries, expected);
    }

    // A symbolic link named info.dat is never followed: Open reads nothing,
    // Save leaves the link and its target alone.
    void symbolicLinksAreNotFollowed_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("to a file") << false;
        QTest::newRow("dangling") << true;
    }

    void symbolicLinksAreNotFollowed()
    {
        QFETCH(bool, dangling);
        QVERIFY(WriteBytes(kOldLine, "target.dat"));
        ::CreateSymbolicLinkW(kFile, dangling ? L"elsewhere.dat" : L"target.dat",
                              SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
        if (!(FactsOf(kFile).attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            QSKIP(IsWine() ? "Wine makes no symbolic links (CreateSymbolicLinkW does nothing)"
                           : "this user may not make symbolic links (no developer mode)");
        }
        const QStringList entries = Entries();

        const std::vector<std::u16string> pieces = OpenState(kFile);
        SaveState(kFile, NewTexts());

        QVERIFY(pieces.empty());
        QVERIFY(FactsOf(kFile).attributes & FILE_ATTRIBUTE_REPARSE_POINT);
        QCOMPARE(ReadBytes("target.dat"), kOldLine);
        QCOMPARE(Entries(), entries);
    }

    // A Ctrl+C that the process was started with ignored (a new process group,
    // a parent that ignores it) stays ignored; otherwise the console's Ctrl+C
    // reaches the waiter; after the catching stops, a late one neither wakes
    // anyone nor ends the process. Wine gives a program a console only on a
    // terminal: the CTest entry tst_statefile_windows_console runs this case
    // on one.
    void consoleCtrlC()
    {
        if (!::GetConsoleWindow() && !::AllocConsole()) {
            QSKIP(IsWine() ? "no console: Wine gives a program one only on a terminal "
                             "(tst_statefile_windows_console runs this on one)"
                           : "this process has no console and cannot make one");
        }
        ::SetConsoleCtrlHandler(nullptr, TRUE);
        const HANDLE waiter = CatchEndingSignals();
        QVERIFY(waiter != kNoEndingSignalWaiter);
        const bool sent = ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        const DWORD whileIgnored = ::WaitForSingleObject(waiter, 2000);
        ::SetConsoleCtrlHandler(nullptr, FALSE);
        if (!sent) {
            StopCatchingEndingSignals();
            QSKIP("this console cannot send Ctrl+C");
        }
        QCOMPARE(whileIgnored, DWORD(WAIT_TIMEOUT));

        QVERIFY(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
        QCOMPARE(::WaitForSingleObject(waiter, 10000), DWORD(WAIT_OBJECT_0));
        TakeEndingSignals();
        QCOMPARE(::WaitForSingleObject(waiter, 0), DWORD(WAIT_TIMEOUT));

        StopCatchingEndingSignals();
        QVERIFY(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
        ::Sleep(1000); // the handler's thread runs meanwhile; the process must live on
        QCOMPARE(::WaitForSingleObject(waiter, 0), DWORD(WAIT_TIMEOUT));
    }

  private:
    std::unique_ptr<QTemporaryDir> dir;
};

// "--save-forever": the child that temporaryFilesOfKilledSavesGo kills.
int main(int argc, char* argv[])
{
    if (argc > 1 && std::string_view(argv[1]) == "--save-forever") {
        const std::u16string longText(kPieceLimit, u'x');
        for (;;) {
            SaveState(kFile, {longText, u"2", u"3"});
        }
    }
    QCoreApplication app(argc, argv);
    TestStateFileWindows cases;
    return QTest::qExec(&cases, argc, argv);
}
#include "tst_statefile_windows.moc"
