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
#include <QRegularExpression>
#include <QTest>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <map>
#include <memory>
#include <string_view>

namespace {

constexpr wchar_t kFile[] = L"info.dat";
const QByteArray kOldLine("1000/20/9\r\n");
const QByteArray kNewLine("1/2/3\r\n");
const QStringList kOldPieces{"1000", "20", "9"};

StateTexts NewTexts()
{
    return {u"1", u"2", u"3"};
}

QStringList Pieces(const std::vector<std::u16string>& pieces)
{
    QStringList texts;
    for (const std::u16string& piece : pieces) {
        texts << QString::fromStdU16String(piece);
    }
    return texts;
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

// The calls of the system (ntdll's) through which every change of a file or
// a folder goes, Wine's two renames inside ReplaceFileW included: a kill
// just before one of them is a kill between two steps of a save.
constexpr const char* kFileSystemCalls[] = {"NtCreateFile", "NtWriteFile", "NtFlushBuffersFile",
                                            "NtSetInformationFile"};

// How DebuggedSave stops a save: it kills it, as Task Manager does
// (TerminateProcess), or it opens the save's temporary files there without
// sharing them for writing or removal, as a virus scanner may, and lets the
// save go on, so that each later step on them fails.
enum class Stop { Kill, HoldTemporaryFiles };

// What became of a save run under DebuggedSave.
struct StoppedSave {
    bool stopped = false; // false: the save made fewer calls
    QString before;       // the call it was stopped before
    QString trouble;      // what kept the debugger from its work
    std::vector<std::unique_ptr<HeldFile>> held;
};

// A child that saves NewTexts() once (this program with "--save-once"), run
// with this process as its debugger, which puts a breakpoint on each of
// kFileSystemCalls once the save begins (the child says so through
// OutputDebugString) and stops the save `how` just before its call numbered
// `call` (from 1). A breakpoint is a 0xCC on the call's first byte, stepped
// over by putting the byte back for one instruction.
class DebuggedSave {
  public:
    static StoppedSave StopBefore(int call, Stop how)
    {
        DebuggedSave save(call, how);
        if (save.Start()) {
            save.Debug();
        }
        return std::move(save.result);
    }

  private:
    static constexpr BYTE kBreakpoint = 0xCC;
    static constexpr DWORD kTrapFlag = 0x100; // one instruction, then a stop

    DebuggedSave(int call, Stop how) : call(call), how(how) {}

    ~DebuggedSave()
    {
        if (child.hProcess) {
            ::WaitForSingleObject(child.hProcess, INFINITE);
            ::CloseHandle(child.hThread);
            ::CloseHandle(child.hProcess);
        }
    }

    bool Start()
    {
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        std::wstring command =
            L"\"" + QCoreApplication::applicationFilePath().toStdWString() + L"\" --save-once";
        if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                              DEBUG_ONLY_THIS_PROCESS, nullptr, nullptr, &startup, &child)) {
            result.trouble = QString("the child did not start (error %1)").arg(::GetLastError());
            return false;
        }
        return true;
    }

    void Debug()
    {
        for (bool running = true; running;) {
            DEBUG_EVENT event = {};
            if (!::WaitForDebugEvent(&event, 60000)) {
                Fail("the child sent no debug event for a minute");
                return;
            }
            DWORD status = DBG_CONTINUE;
            switch (event.dwDebugEventCode) {
            case CREATE_PROCESS_DEBUG_EVENT:
                ::CloseHandle(event.u.CreateProcessInfo.hFile);
                break;
            case LOAD_DLL_DEBUG_EVENT:
                ::CloseHandle(event.u.LoadDll.hFile);
                break;
            case OUTPUT_DEBUG_STRING_EVENT:
                SetBreakpoints();
                break;
            case EXCEPTION_DEBUG_EVENT:
                status = OnException(event.dwThreadId, event.u.Exception.ExceptionRecord);
                break;
            case EXIT_PROCESS_DEBUG_EVENT:
                running = false;
                break;
            default:
                break;
            }
            ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
        }
    }

    void Fail(const QString& trouble)
    {
        result.trouble = trouble;
        ::TerminateProcess(child.hProcess, 9);
    }

    bool Poke(quintptr at, BYTE byte)
    {
        void* const address = reinterpret_cast<void*>(at);
        return ::WriteProcessMemory(child.hProcess, address, &byte, 1, nullptr) &&
               ::FlushInstructionCache(child.hProcess, address, 1);
    }

    // ntdll lies at the same address in every process, as Windows maps it:
    // the child's first byte of each call must be this process's.
    void SetBreakpoints()
    {
        const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        for (const char* name : kFileSystemCalls) {
            const auto at = reinterpret_cast<quintptr>(::GetProcAddress(ntdll, name));
            BYTE own = 0;
            if (!at ||
                !::ReadProcessMemory(child.hProcess, reinterpret_cast<void*>(at), &own, 1,
                                     nullptr) ||
                own != *reinterpret_cast<const BYTE*>(at) || !Poke(at, kBreakpoint)) {
                Fail(QString("no breakpoint on %1 in the child").arg(name));
                return;
            }
            breakpoints[at] = {name, own};
        }
    }

    DWORD OnException(DWORD thread, const EXCEPTION_RECORD& exception)
    {
        const auto at = reinterpret_cast<quintptr>(exception.ExceptionAddress);
        if (exception.ExceptionCode == EXCEPTION_BREAKPOINT && breakpoints.contains(at)) {
            if (++calls == call) {
                StopHere(breakpoints[at].name);
            }
            if (!result.stopped || how != Stop::Kill) {
                StepOver(thread, at);
            }
        } else if (exception.ExceptionCode == EXCEPTION_SINGLE_STEP && stepping) {
            Poke(std::exchange(stepping, 0), kBreakpoint);
        } else if (exception.ExceptionCode != EXCEPTION_BREAKPOINT) {
            return DBG_EXCEPTION_NOT_HANDLED; // the child's own, not the debugger's
        }
        return DBG_CONTINUE;
    }

    void StopHere(const QString& name)
    {
        result.stopped = true;
        result.before = name;
        if (how == Stop::Kill) {
            ::TerminateProcess(child.hProcess, 9);
            return;
        }
        for (const QString& entry :
             Entries().filter(QRegularExpression(R"(^info\.dat\.\d+\.tmp$)"))) {
            result.held.push_back(std::make_unique<HeldFile>(
                reinterpret_cast<const wchar_t*>(entry.utf16()), GENERIC_READ, FILE_SHARE_READ));
        }
    }

    // The call's own first byte back for one instruction, after which the
    // single step puts the breakpoint back.
    void StepOver(DWORD threadId, quintptr at)
    {
        const HANDLE thread =
            ::OpenThread(THREAD_GET_CONTEXT | THREAD_SET_CONTEXT, FALSE, threadId);
        CONTEXT context = {};
        context.ContextFlags = CONTEXT_CONTROL;
        if (!thread || !::GetThreadContext(thread, &context) || !Poke(at, breakpoints[at].own)) {
            Fail("the child's thread cannot be stepped");
        } else {
            context.Rip = at;
            context.EFlags |= kTrapFlag;
            ::SetThreadContext(thread, &context);
            stepping = at;
        }
        if (thread) {
            ::CloseHandle(thread);
        }
    }

    struct Breakpoint {
        QString name;
        BYTE own;
    };

    const int call;
    const Stop how;
    PROCESS_INFORMATION child = {};
    std::map<quintptr, Breakpoint> breakpoints;
    int calls = 0;
    quintptr stepping = 0;
    StoppedSave result;
};

} // namespace

Q_DECLARE_METATYPE(Stop)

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
        QCOMPARE(entries.join(", "), expected.join(", "));
        QCOMPARE(ReadBytes(), kNewLine);
        busy.Release();
        SaveState(kFile, NewTexts());
        expected.removeOne("info.dat.4711.tmp");
        entries = Entries();
        entries.sort(Qt::CaseInsensitive);
        QCOMPARE(entries.join(", "), expected.join(", "));
    }

    // A save killed just before each of its calls into the file system in
    // turn, or one whose temporary files another program holds from there
    // on: whatever either leaves, Open reads the old line or the new one and
    // writes nothing, and the next save puts its line in place and removes
    // every file the stopped one left. Under Wine, whose ReplaceFileW renames
    // the old file away and then the new one in, some stops leave no info.dat
    // at all: the new line is then in the newest leftover, which Open reads.
    // The first stop comes before the temporary file is made, the last after
    // the save's last call; the child is this program.
    void stoppedSaveKeepsALine_data()
    {
        QTest::addColumn<Stop>("how");
        QTest::addColumn<QByteArray>("arranged"); // info.dat, or "" for none
        QTest::addColumn<QByteArray>("leftover"); // an older save's, or "" for none
        QTest::addColumn<QStringList>("oldPieces");
        QTest::newRow("over a saved line, killed")
            << Stop::Kill << kOldLine << QByteArray() << kOldPieces;
        QTest::newRow("first save, killed")
            << Stop::Kill << QByteArray() << QByteArray() << QStringList();
        QTest::newRow("after a save killed between the renames, killed")
            << Stop::Kill << QByteArray() << kOldLine << kOldPieces;
        // Held from before the first rename on, the temporary file cannot take the
        // old one's place: the replace fails between its renames.
        QTest::newRow("over a saved line, files held")
            << Stop::HoldTemporaryFiles << kOldLine << QByteArray() << kOldPieces;
    }

    void stoppedSaveKeepsALine()
    {
        QFETCH(Stop, how);
        QFETCH(QByteArray, arranged);
        QFETCH(QByteArray, leftover);
        QFETCH(QStringList, oldPieces);
        const QStringList newPieces{"1", "2", "3"};
        int stops = 0, withoutFile = 0;
        for (StoppedSave save; stops == 0 || save.stopped;) {
            for (const QString& name : Entries()) {
                QVERIFY(QFile::remove(name));
            }
            QVERIFY(arranged.isEmpty() || WriteBytes(arranged));
            QVERIFY(leftover.isEmpty() || WriteBytes(leftover, "info.dat.4242.tmp"));
            save = DebuggedSave::StopBefore(++stops, how);
            save.held.clear();
            QVERIFY2(save.trouble.isEmpty(), qPrintable(save.trouble));
            const QString where =
                QString("stopped before call %1 (%2)").arg(stops).arg(save.before);
            const QStringList left = Entries();
            const bool missing = !left.contains("info.dat");
            withoutFile += missing;

            const QStringList pieces = Pieces(OpenState(kFile));
            QVERIFY2(
                pieces == oldPieces || pieces == newPieces,
                qPrintable(where + ", Open read " + pieces.join('/') + " from " + left.join(", ")));
            QVERIFY2(!missing || arranged.isEmpty() || pieces == newPieces,
                     qPrintable(where + ": the old file went before the new line was whole"));
            QCOMPARE(Entries(), left);

            SaveState(kFile, {u"4", u"5", u"6"});
            QVERIFY2(Entries() == QStringList{"info.dat"},
                     qPrintable(where + ", the next save left " + Entries().join(", ")));
            QCOMPARE(ReadBytes(), QByteArray("4/5/6\r\n"));
        }
        qInfo("%d stops, %d of them left no info.dat", stops - 1, withoutFile);
        if (IsWine() && !arranged.isEmpty()) {
            QVERIFY2(withoutFile > 0, "no stop fell between ReplaceFileW's renames");
        }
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

// "--save-forever": the child that temporaryFilesOfKilledSavesGo kills;
// "--save-once": the one that stoppedSaveKeepsALine stops.
int main(int argc, char* argv[])
{
    if (argc > 1 && std::string_view(argv[1]) == "--save-once") {
        ::OutputDebugStringW(L"saving");
        SaveState(kFile, NewTexts());
        return 0;
    }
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
