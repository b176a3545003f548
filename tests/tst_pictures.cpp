// The pictures of the main window in docs/ are what the program draws now:
// tools/make_screenshot, run at scale 1 and 2, gives them pixel for pixel. A
// change meant to alter the window comes with `make screenshot`; one that must
// leave it as it was (a speed-up, a restructuring) fails here if it does not.
// A Qt version that draws some pixels differently has pictures of its own in
// tests/pictures/qt<major>.<minor>/, made by `make screenshot` on that Qt.
// Windows has its own, tests/pictures/windows-qt<major>.<minor>/: Qt there
// draws its text with the FreeType it carries, and some frames otherwise
// (docs/testing.md says how they are made under Wine). They pin the window as
// the Windows build draws it offscreen, not the look of a Windows desktop.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestPictures : public QObject {
    Q_OBJECT

    // The Qt that draws is the one the program runs with, whichever it was built
    // with. Empty on Windows when that Qt has no reviewed pictures of its own.
    static QString PicturesOfThisQt()
    {
        const QStringList version = QString::fromLatin1(qVersion()).split(QLatin1Char('.'));
#ifdef Q_OS_WIN
        const QString own =
            QStringLiteral("tests/pictures/windows-qt%1.%2/").arg(version[0], version[1]);
        return QDir(QStringLiteral(HALVEX_SOURCE_DIR "/") + own).exists() ? own : QString();
#else
        const QString own = QStringLiteral("tests/pictures/qt%1.%2/").arg(version[0], version[1]);
        if (QDir(QStringLiteral(HALVEX_SOURCE_DIR "/") + own).exists()) {
            return own;
        }
        return QStringLiteral("docs/");
#endif
    }

  private slots:
    void docsShowTheWindowAsDrawn_data()
    {
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QString>("picture");
        // clang-format off
        QTest::newRow("scale 1") << "1" << "screenshot.png";
        QTest::newRow("scale 2") << "2" << "screenshot-2x.png";
        // clang-format on
    }

    void docsShowTheWindowAsDrawn()
    {
        QFETCH(QString, scale);
        QFETCH(QString, picture);
        const QString pictures = PicturesOfThisQt();
        if (pictures.isEmpty()) {
            QSKIP(qPrintable(QStringLiteral("Qt %1 on Windows has no reviewed pictures in "
                                            "tests/pictures/windows-qt<major>.<minor>/: make "
                                            "them under Wine (docs/testing.md)")
                                 .arg(QLatin1String(qVersion()))));
        }
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString drawnPath = dir.filePath(QStringLiteral("drawn.png"));

        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
        // The picture is the point here; leaks are the sanitizer suites' business.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        tool.setProcessEnvironment(env);
        tool.setWorkingDirectory(dir.path());
        tool.start(QStringLiteral(HALVEX_MAKE_SCREENSHOT), {drawnPath});
        QVERIFY(tool.waitForFinished(60000));
        QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());

        const QImage drawn = QImage(drawnPath).convertToFormat(QImage::Format_ARGB32);
        picture = pictures + picture;
        const QImage committed = QImage(QStringLiteral(HALVEX_SOURCE_DIR "/") + picture)
                                     .convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!committed.isNull());
        QCOMPARE(drawn.size(), committed.size());
        int differing = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                differing += drawn.pixel(x, y) != committed.pixel(x, y);
            }
        }
        QVERIFY2(differing == 0,
                 qPrintable(QStringLiteral("%1 pixels differ from %2; if the window is meant to "
                                           "change, run make screenshot")
                                .arg(differing)
                                .arg(picture)));
    }
};

QTEST_GUILESS_MAIN(TestPictures)
#include "tst_pictures.moc"
