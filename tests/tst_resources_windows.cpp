// What the program file tells Windows before it runs: its version, the
// project's one version number, and its application manifest (per-monitor
// DPI awareness, Windows 10 and 11, the common controls of version 6), read
// from the built program through Windows' own calls, as Explorer and the
// loader read them.
#include <QByteArray>
#include <QTest>
#include <QXmlStreamReader>

#include <windows.h>

#include <memory>

namespace {

// Path of the built program in the wide form that the Windows calls of both tests take. The
// pointer stays valid until the process ends, so callers neither copy nor free it.
const wchar_t* ProgramFile()
{
    // Static, because the returned pointer looks into this string: a plain local would be gone at
    // the return.
    static const std::wstring path = QStringLiteral(HALVEX_PROGRAM).toStdWString();
    return path.c_str();
}

// One string of the version resource's U.S. English table.
QString VersionString(const QByteArray& info, const char* name)
{
    // 0409 is the language and 04B0 (1200) the Unicode code page; "FileVersion" gives
    // \StringFileInfo\040904B0\FileVersion.
    const std::wstring key =
        QStringLiteral("\\StringFileInfo\\040904B0\\%1").arg(QLatin1String(name)).toStdWString();
    void* value = nullptr;
    UINT length = 0;
    // A missing string comes back as a null QString, which fails the caller's comparison. Length 0
    // must stop here too: less one it would be -1, which fromWCharArray takes as "read up to the
    // terminator".
    if (!VerQueryValueW(info.constData(), key.c_str(), &value, &length) || length == 0) {
        return {};
    }
    // For strings the length counts characters with the closing NUL: "1.2" has length 4 and gives
    // 3 characters. They are copied, so the result does not depend on info.
    return QString::fromWCharArray(static_cast<const wchar_t*>(value), int(length) - 1);
}

// Lets a unique_ptr own the module, so that it is also released when a failed QVERIFY returns
// early from the test.
struct ModuleFree {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};

} // namespace

class TestResourcesWindows : public QObject {
    Q_OBJECT

  private slots:
    void version()
    {
        const DWORD size = GetFileVersionInfoSizeW(ProgramFile(), nullptr);
        QVERIFY2(size > 0, "the program file has no version resource");
        QByteArray info(int(size), '\0');
        QVERIFY(GetFileVersionInfoW(ProgramFile(), 0, size, info.data()));

        // Will point into info, not to memory of its own, so info must stay alive and unchanged
        // while the numbers are read.
        void* fixed = nullptr;
        UINT length = 0;
        QVERIFY(VerQueryValueW(info.constData(), L"\\", &fixed, &length));
        // For the root block the length is in bytes, unlike the character counts of the strings.
        QVERIFY(length >= sizeof(VS_FIXEDFILEINFO));
        const auto* numbers = static_cast<const VS_FIXEDFILEINFO*>(fixed);
        QCOMPARE(numbers->dwSignature, DWORD(0xFEEF04BD));
        // Each 32-bit field packs two 16-bit parts, the high one first: MS 0x00010002 and LS
        // 0x00030004 read as 1.2.3.4.
        const QString dotted = QStringLiteral("%1.%2.%3.%4")
                                   .arg(HIWORD(numbers->dwFileVersionMS))
                                   .arg(LOWORD(numbers->dwFileVersionMS))
                                   .arg(HIWORD(numbers->dwFileVersionLS))
                                   .arg(LOWORD(numbers->dwFileVersionLS));
        QCOMPARE(dotted, QStringLiteral(HALVEX_VERSION_DOTS));
        QCOMPARE(numbers->dwProductVersionMS, numbers->dwFileVersionMS);
        QCOMPARE(numbers->dwProductVersionLS, numbers->dwFileVersionLS);
        QCOMPARE(numbers->dwFileType, DWORD(VFT_APP));

        // The strings are stored apart from the binary numbers above, so either could be out of
        // date alone.
        QCOMPARE(VersionString(info, "ProductVersion"), QStringLiteral(HALVEX_VERSION));
        QCOMPARE(VersionString(info, "FileVersion"), QStringLiteral(HALVEX_VERSION));
        QCOMPARE(VersionString(info, "ProductName"), QStringLiteral("Halvex Calculator"));
        QCOMPARE(VersionString(info, "FileDescription"), QStringLiteral("Halvex Calculator"));
        QCOMPARE(VersionString(info, "OriginalFilename"), QStringLiteral("halvex-calculator.exe"));
    }

    // The manifest the loader reads when it starts the program: well-formed,
    // or Windows refuses to start it, and saying what the program needs.
    void manifest()
    {
        // Mapped for its resources only: none of the program's code runs and its DLLs are not
        // loaded.
        const std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleFree> program(LoadLibraryExW(
            ProgramFile(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
        QVERIFY(program);
        QVERIFY2(FindResourceW(program.get(), L"IDI_ICON1", RT_GROUP_ICON), "no icon");
        HRSRC found = FindResourceW(program.get(), MAKEINTRESOURCEW(1), RT_MANIFEST);
        QVERIFY2(found, "no manifest that Windows reads at the start (RT_MANIFEST 1)");
        HGLOBAL loaded = LoadResource(program.get(), found);
        QVERIFY(loaded);
        // Copied with an explicit size, since resource data need not end in a NUL.
        const QByteArray xml(static_cast<const char*>(LockResource(loaded)),
                             int(SizeofResource(program.get(), found)));

        QXmlStreamReader reader(xml);
        QString identityVersion;
        QString dpiAwareness;
        QStringList supportedOs;
        QStringList dependencies;
        // atEnd() also turns true on a parse error, so a malformed manifest ends the loop and is
        // reported by hasError() below.
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement) {
                continue;
            }
            const QStringView name = reader.name();
            const QXmlStreamAttributes attributes = reader.attributes();
            // Both the program and the libraries it depends on use assemblyIdentity; the name's
            // prefix tells them apart, so this test must come before the general one.
            if (name == u"assemblyIdentity" &&
                attributes.value(QStringLiteral("name")).startsWith(u"Microsoft.")) {
                dependencies << attributes.value(QStringLiteral("name")).toString() + u' ' +
                                    attributes.value(QStringLiteral("version")).toString();
            } else if (name == u"assemblyIdentity") {
                identityVersion = attributes.value(QStringLiteral("version")).toString();
            } else if (name == u"supportedOS") {
                supportedOs << attributes.value(QStringLiteral("Id")).toString();
            } else if (name == u"dpiAwareness") {
                // Moves the reader on to the closing tag; name views the reader's data and is not
                // used after this.
                dpiAwareness = reader.readElementText();
            }
        }
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        QCOMPARE(identityVersion, QStringLiteral(HALVEX_VERSION_DOTS));
        QCOMPARE(dpiAwareness, QStringLiteral("PerMonitorV2"));
        // The Id of Windows 10, which Windows 11 shares.
        QCOMPARE(supportedOs,
                 QStringList{QStringLiteral("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}")});
        // The whole list is compared, so an additional or repeated dependency fails as a missing
        // one does.
        QCOMPARE(dependencies,
                 QStringList{QStringLiteral("Microsoft.Windows.Common-Controls 6.0.0.0")});
    }
};

QTEST_GUILESS_MAIN(TestResourcesWindows)
#include "tst_resources_windows.moc"
