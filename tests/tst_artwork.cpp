// The logo bitmap, the icon file and the desktop icons: their formats and their
// source in tools/make_artwork. How the main window shows the logo and the
// icon is tst_form1's business, and the icon the window manager sees smoke.sh's.
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

const QString kResources = QStringLiteral(HALVEX_SOURCE_DIR "/resources/");

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

quint32 U16(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 U32(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

qsizetype RowBytes(int width, int bits)
{
    return (width * bits + 31) / 32 * 4;
}

const QString kScalableIcon =
    kResources + QStringLiteral("icons/hicolor/scalable/apps/halvex-calculator.svg");

QString PngPath(int size)
{
    return kResources + QStringLiteral("icons/hicolor/%1x%1/apps/halvex-calculator.png").arg(size);
}

// Every size of the hicolor theme that the package installs; software centres
// take 64 px and up.
constexpr int kDesktopIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

QImage Argb(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The icon's twelve images in file order: each size at 4, then 8, then 32 bits.
void AddIconImageRows()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("bits");
    const int sizes[] = {48, 32, 24, 16};
    const int bitCounts[] = {4, 8, 32};
    int index = 0;
    for (int bits : bitCounts) {
        for (int size : sizes) {
            QTest::addRow("%dx%d@%dbpp", size, size, bits) << index++ << size << bits;
        }
    }
}

QImage Premultiplied(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The mean difference of two premultiplied images of one size, per channel.
double MeanError(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull()) {
        return 255;
    }
    qint64 error = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            error += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                     std::abs(qBlue(p) - qBlue(q)) + std::abs(qAlpha(p) - qAlpha(q));
        }
    }
    return double(error) / (4.0 * a.width() * a.height());
}

} // namespace

class TestArtwork : public QObject {
    Q_OBJECT

  private slots:
    void iconDirectoryEntry_data() { AddIconImageRows(); }
    void iconDirectoryEntry();
    void iconImagesFillTheFile();
    void iconImageDecodes_data() { AddIconImageRows(); }
    void iconImageDecodes();
    void logoBitmapHeader();
    void desktopIconIsTheArtwork_data();
    void desktopIconIsTheArtwork();
    void scalableIconIsTheArtwork_data() { desktopIconIsTheArtwork_data(); }
    void scalableIconIsTheArtwork();
    void doubleSizeLogoIsTheSameArtwork();
    void toolWritesTheCommittedFiles();
};

void TestArtwork::iconDirectoryEntry()
{
    QFETCH(int, index);
    QFETCH(int, size);
    QFETCH(int, bits);
    const QByteArray ico = ReadAll(kResources + QStringLiteral("halvex.ico"));
    QVERIFY(ico.size() > 6 + 12 * 16);
    QCOMPARE(U16(ico, 0), 0u); // reserved
    QCOMPARE(U16(ico, 2), 1u); // an icon
    QCOMPARE(U16(ico, 4), 12u);

    const qsizetype entry = 6 + 16 * index;
    QCOMPARE(quint8(ico[entry]), quint8(size));
    QCOMPARE(quint8(ico[entry + 1]), quint8(size));
    QCOMPARE(quint8(ico[entry + 2]), quint8(bits == 4 ? 16 : 0)); // colour count, 0 from 256 up
    QCOMPARE(quint8(ico[entry + 3]), quint8(0));
    QCOMPARE(U16(ico, entry + 4), 1u); // planes
    QCOMPARE(U16(ico, entry + 6), quint32(bits));
    const quint32 length = U32(ico, entry + 8);
    const quint32 offset = U32(ico, entry + 12);
    QVERIFY(offset >= 6 + 12 * 16);
    QVERIFY(qsizetype(offset) + qsizetype(length) <= ico.size());

    // The image: its BITMAPINFOHEADER (height counts the colour bitmap and the
    // mask), the palette, then both bitmaps.
    QCOMPARE(U32(ico, offset), 40u);
    QCOMPARE(U32(ico, offset + 4), quint32(size));
    QCOMPARE(U32(ico, offset + 8), quint32(2 * size));
    QCOMPARE(U16(ico, offset + 12), 1u);
    QCOMPARE(U16(ico, offset + 14), quint32(bits));
    QCOMPARE(U32(ico, offset + 16), 0u); // BI_RGB
    const qsizetype palette = bits <= 8 ? 4 << bits : 0;
    const qsizetype bitmaps = (RowBytes(size, bits) + RowBytes(size, 1)) * size;
    QCOMPARE(qsizetype(length), 40 + palette + bitmaps);

    // The true-colour images hold the desktop icon's pixels exactly: blue,
    // green, red and straight alpha, bottom row first.
    if (bits == 32) {
        const QImage png = Argb(QImage(PngPath(size)));
        QCOMPARE(png.size(), QSize(size, size));
        for (int y = 0; y < size; ++y) {
            const qsizetype row = offset + 40 + qsizetype(size - 1 - y) * size * 4;
            for (int x = 0; x < size; ++x) {
                QCOMPARE(U32(ico, row + 4 * x), quint32(png.pixel(x, y)));
            }
        }
    }
}

void TestArtwork::iconImagesFillTheFile()
{
    // The images follow the directory in its order, without gaps or overlaps.
    const QByteArray ico = ReadAll(kResources + QStringLiteral("halvex.ico"));
    QVERIFY(ico.size() > 6 + 12 * 16);
    qsizetype next = 6 + 12 * 16;
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(qsizetype(U32(ico, 6 + 16 * i + 12)), next);
        next += U32(ico, 6 + 16 * i + 8);
    }
    QCOMPARE(next, ico.size());
}

void TestArtwork::iconImageDecodes()
{
    // An independent reader sees each paletted image as the true-colour one,
    // coarsened: the same transparent pixels and close colours.
    QFETCH(int, index);
    QFETCH(int, size);
    QFETCH(int, bits);
    QImageReader reader(kResources + QStringLiteral("halvex.ico"));
    QCOMPARE(reader.imageCount(), 12);
    QVERIFY(reader.jumpToImage(index));
    const QImage image = Argb(reader.read());
    QCOMPARE(image.size(), QSize(size, size));
    const QImage trueColour = Argb(QImage(PngPath(size)));
    QCOMPARE(trueColour.size(), QSize(size, size));
    if (bits == 32) {
        // The reader premultiplies, which rounds faint pixels.
        QCOMPARE(Premultiplied(image), Premultiplied(trueColour));
        return;
    }

    int opaque = 0;
    qint64 error = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb want = trueColour.pixel(x, y);
            const QRgb got = image.pixel(x, y);
            QCOMPARE(qAlpha(got), qAlpha(want) >= 128 ? 255 : 0);
            if (qAlpha(got) != 0) {
                ++opaque;
                error += std::abs(qRed(got) - qRed(want)) + std::abs(qGreen(got) - qGreen(want)) +
                         std::abs(qBlue(got) - qBlue(want));
            }
        }
    }
    QVERIFY(opaque > size * size / 3);
    const qint64 meanError = error / (3 * opaque);
    QVERIFY2(meanError <= (bits == 4 ? 40 : 12), qPrintable(QString::number(meanError)));
}

void TestArtwork::logoBitmapHeader()
{
    const QByteArray bmp = ReadAll(kResources + QStringLiteral("logo.bmp"));
    constexpr qsizetype headers = 14 + 40;
    const qsizetype pixels = RowBytes(85, 24) * 101;
    QCOMPARE(bmp.size(), headers + pixels);
    QCOMPARE(bmp.left(2), QByteArray("BM"));
    QCOMPARE(qsizetype(U32(bmp, 2)), bmp.size());
    QCOMPARE(U32(bmp, 10), quint32(headers));
    QCOMPARE(U32(bmp, 14), 40u);
    QCOMPARE(U32(bmp, 18), 85u);
    QCOMPARE(U32(bmp, 22), 101u); // positive: bottom row first
    QCOMPARE(U16(bmp, 26), 1u);
    QCOMPARE(U16(bmp, 28), 24u);
    QCOMPARE(U32(bmp, 30), 0u); // BI_RGB
}

void TestArtwork::desktopIconIsTheArtwork_data()
{
    QTest::addColumn<int>("size");
    for (int size : kDesktopIconSizes) {
        QTest::addRow("%dx%d", size, size) << size;
    }
}

void TestArtwork::desktopIconIsTheArtwork()
{
    // Each desktop icon is a square PNG of its folder's size with straight
    // alpha, transparent corners, and the same stone as the 48 px icon: scaled
    // to the smaller of the two sizes, they differ only by the resampling.
    QFETCH(int, size);
    QImageReader reader(PngPath(size));
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage icon = Argb(reader.read());
    QCOMPARE(icon.size(), QSize(size, size));
    for (const QPoint corner :
         {QPoint(0, 0), QPoint(size - 1, 0), QPoint(0, size - 1), QPoint(size - 1, size - 1)}) {
        QCOMPARE(qAlpha(icon.pixel(corner)), 0);
    }

    const int common = std::min(size, 48);
    auto atCommonSize = [common](const QImage& image) {
        return Premultiplied(image).scaled(common, common, Qt::IgnoreAspectRatio,
                                           Qt::SmoothTransformation);
    };
    const double meanError = MeanError(atCommonSize(icon), atCommonSize(QImage(PngPath(48))));
    QVERIFY2(meanError <= 3, qPrintable(QString::number(meanError)));
}

void TestArtwork::scalableIconIsTheArtwork()
{
    // librsvg, which draws the icons of most desktops, renders the scalable
    // icon at each size as the PNG of that size, up to antialiasing.
    QFETCH(int, size);
#ifdef Q_OS_WIN
    QSKIP("the scalable icon is for Linux desktops, and librsvg's rsvg-convert a Linux "
          "program: the Linux build checks it");
#endif
    const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    QVERIFY2(!rsvg.isEmpty(), "rsvg-convert is missing: run tools/install-deps.sh");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString rendered = dir.filePath(QStringLiteral("icon.png"));
    QProcess tool;
    tool.start(rsvg, {QStringLiteral("-w"), QString::number(size), QStringLiteral("-h"),
                      QString::number(size), QStringLiteral("-o"), rendered, kScalableIcon});
    QVERIFY(tool.waitForFinished(60000));
    QVERIFY2(tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0,
             tool.readAllStandardError().constData());
    const double meanError =
        MeanError(Premultiplied(QImage(rendered)), Premultiplied(QImage(PngPath(size))));
    // Below 32 px most pixels are antialiased edge, where two renderers differ most.
    QVERIFY2(meanError <= (size < 32 ? 3.5 : 1.0), qPrintable(QString::number(meanError)));
}

void TestArtwork::doubleSizeLogoIsTheSameArtwork()
{
    // Twice the size, opaque, and each block of 2 x 2 pixels averages to the
    // bitmap's pixel: the same drawing, only finer.
    QImageReader reader(kResources + QStringLiteral("logo@2x.png"));
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage big = reader.read();
    QCOMPARE(big.size(), QSize(170, 202));
    QVERIFY(!big.hasAlphaChannel());
    const QImage logo = Argb(QImage(kResources + QStringLiteral("logo.bmp")));
    QCOMPARE(logo.size(), QSize(85, 101));

    qint64 error = 0;
    int worst = 0;
    for (int y = 0; y < logo.height(); ++y) {
        for (int x = 0; x < logo.width(); ++x) {
            int r = 0, g = 0, b = 0;
            for (const QPoint d : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)}) {
                const QRgb px = big.pixel(2 * x + d.x(), 2 * y + d.y());
                r += qRed(px);
                g += qGreen(px);
                b += qBlue(px);
            }
            const QRgb want = logo.pixel(x, y);
            const int diff = std::abs(r / 4 - qRed(want)) + std::abs(g / 4 - qGreen(want)) +
                             std::abs(b / 4 - qBlue(want));
            error += diff;
            worst = std::max(worst, diff);
        }
    }
    const qint64 meanError = error / (3 * logo.width() * logo.height());
    // Only edges differ, where the finer drawing samples the shapes elsewhere.
    QVERIFY2(meanError <= 1, qPrintable(QString::number(meanError)));
    QVERIFY2(worst <= 3 * 16, qPrintable(QString::number(worst)));
}

void TestArtwork::toolWritesTheCommittedFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess tool;
    tool.start(QStringLiteral(HALVEX_MAKE_ARTWORK), {dir.path()});
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());

    QStringList files{QStringLiteral("logo.bmp"), QStringLiteral("logo@2x.png"),
                      QStringLiteral("halvex.ico")};
    for (int size : kDesktopIconSizes) {
        files << QStringLiteral("icons/hicolor/%1x%1/apps/halvex-calculator.png").arg(size);
    }
    files << QStringLiteral("icons/hicolor/scalable/apps/halvex-calculator.svg");
    for (const QString& file : files) {
        const QByteArray committed = ReadAll(kResources + file);
        QVERIFY2(!committed.isEmpty(), qPrintable(file));
        QVERIFY2(ReadAll(dir.filePath(file)) == committed,
                 qPrintable(file + QStringLiteral(" differs: run the artwork target")));
    }
}

QTEST_MAIN(TestArtwork)
#include "tst_artwork.moc"
