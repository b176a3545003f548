// Draws the program's artwork, a standing stone with a glowing carved rune, and
// writes from it the logo bitmap, the window icon and the desktop icons:
//   make_artwork <resources folder>
// writes logo.bmp, logo@2x.png (the logo at twice the size, for high-density
// displays), halvex.ico, icons/hicolor/NxN/apps/halvex-calculator.png from 16
// to 256 pixels and icons/hicolor/scalable/apps/halvex-calculator.svg.
//
// Qt's image writers cannot store a paletted icon, so the ICO file is put
// together here, byte by byte, and the 24-bit BMP from the same rows and header.
// Qt's BMP writer would give the BMP's bytes but for the two resolution fields,
// where it puts the image's 96 dpi and logo.bmp has 0 (none given).
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <iterator>
#include <vector>

namespace {

// Every shape is filled without antialiasing, in opaque colours, at this many
// times the final size, and then averaged down. The edges come out smooth and
// the files come out the same byte for byte on every run.
constexpr int kSupersample = 8;

// The stone is designed on a 48 × 48 square.
constexpr qreal kDesignSize = 48;

constexpr int kIconSizes[] = {48, 32, 24, 16};

// The desktop icons come in the icon's sizes and in these larger ones, which
// software centres ask for.
constexpr int kLargeIconSizes[] = {64, 128, 256};

const QColor kOutline(0x26, 0x28, 0x2e);
const QColor kStone(0x8a, 0x8e, 0x97);
const QColor kStoneLit(0xb9, 0xbd, 0xc5);
const QColor kStoneShade(0x5f, 0x63, 0x6c);
const QColor kGrass(0x3f, 0x6b, 0x35);
const QColor kGroove(0x0e, 0x4f, 0x6e);
const QColor kGlow(0x5f, 0xe3, 0xff);

void FillPolygon(QPainter& p, const QColor& colour, const QPolygonF& polygon)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(polygon);
}

QPen RoundPen(const QColor& colour, qreal width)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// One layer of the stone: a shape filled, or stroked with round caps and joins.
// The bitmaps and the scalable icon are drawn from the same layers.
struct StoneLayer {
    QPainterPath path;
    QColor fill;   // invalid: not filled
    QColor stroke; // invalid: not stroked
    qreal width = 0;
};

QPainterPath Polygon(const QPolygonF& points)
{
    QPainterPath path;
    path.addPolygon(points);
    path.closeSubpath();
    return path;
}

// The stone on its patch of grass, with the rune cut into its face.
std::vector<StoneLayer> StoneLayers()
{
    QPainterPath grass;
    grass.addEllipse(QPointF(25, 44.5), 19, 3);

    const QPainterPath outline = Polygon({{13, 45},
                                          {10.5, 30},
                                          {11.5, 15},
                                          {16, 6.5},
                                          {23, 3},
                                          {31, 4.5},
                                          {36.5, 11},
                                          {38.5, 25},
                                          {37, 45}});
    const QPainterPath lit = Polygon(
        {{13, 45}, {10.5, 30}, {11.5, 15}, {16, 6.5}, {20, 6}, {16.5, 16}, {15.5, 31}, {17.5, 45}});
    const QPainterPath shade = Polygon(
        {{31, 4.5}, {36.5, 11}, {38.5, 25}, {37, 45}, {32.5, 45}, {34, 26}, {33, 12}, {28.5, 5}});

    // A stave through a lozenge, with two branches rising from its top.
    QPainterPath rune;
    rune.moveTo(24.5, 12);
    rune.lineTo(24.5, 38);
    rune.addPolygon(QPolygonF{{24.5, 18.5}, {30, 25}, {24.5, 31.5}, {19, 25}, {24.5, 18.5}});
    rune.moveTo(19.5, 10.5);
    rune.lineTo(24.5, 15.5);
    rune.lineTo(29.5, 10.5);

    return {{grass, kGrass, {}},      {outline, kStone, {}},      {lit, kStoneLit, {}},
            {shade, kStoneShade, {}}, {outline, {}, kOutline, 2}, {rune, {}, kGroove, 4.4},
            {rune, {}, kGlow, 2.2}};
}

void DrawStone(QPainter& p)
{
    for (const StoneLayer& layer : StoneLayers()) {
        p.setPen(layer.stroke.isValid() ? RoundPen(layer.stroke, layer.width) : QPen(Qt::NoPen));
        p.setBrush(layer.fill.isValid() ? QBrush(layer.fill) : QBrush(Qt::NoBrush));
        p.drawPath(layer.path);
    }
}

// The logo's size in pixels at a device pixel ratio of 1.
constexpr QSize kLogoSize(85, 101);

// The logo: the stone standing under a night sky with a crescent moon.
void DrawLogo(QPainter& p)
{
    p.fillRect(QRectF(QPointF(0, 0), kLogoSize), QColor(0x17, 0x20, 0x3b));
    FillPolygon(
        p, QColor(0x24, 0x32, 0x57),
        {{0, 72}, {14, 58}, {27, 66}, {44, 52}, {62, 64}, {74, 57}, {85, 63}, {85, 101}, {0, 101}});
    FillPolygon(p, QColor(0x2f, 0x4a, 0x2a),
                {{0, 88}, {20, 84}, {45, 86}, {65, 83}, {85, 86}, {85, 101}, {0, 101}});

    QPainterPath disc;
    disc.addEllipse(QPointF(66, 17), 8, 8);
    QPainterPath bite;
    bite.addEllipse(QPointF(70, 14), 7, 7);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xef, 0xe6, 0xc4));
    p.drawPath(disc.subtracted(bite));

    const QPointF stars[] = {{12, 10}, {30, 6}, {47, 15}, {21, 26}, {79, 36}, {7, 41}, {55, 31}};
    for (const QPointF& s : stars) {
        FillPolygon(
            p, QColor(0xf3, 0xed, 0xd0),
            {s + QPointF(0, -1.6), s + QPointF(1.1, 0), s + QPointF(0, 1.6), s + QPointF(-1.1, 0)});
    }

    p.translate(-0.4, 13.5);
    p.scale(1.75, 1.75);
    DrawStone(p);
}

// Averages each kSupersample × kSupersample block of an image whose pixels are
// opaque or fully transparent; the result has straight (unpremultiplied) alpha.
QImage Downsample(const QImage& big)
{
    QImage small(big.width() / kSupersample, big.height() / kSupersample, QImage::Format_ARGB32);
    constexpr int n = kSupersample * kSupersample;
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) {
            int a = 0, r = 0, g = 0, b = 0;
            for (int dy = 0; dy < kSupersample; ++dy) {
                for (int dx = 0; dx < kSupersample; ++dx) {
                    const QRgb px = big.pixel(x * kSupersample + dx, y * kSupersample + dy);
                    a += qAlpha(px);
                    r += qRed(px);
                    g += qGreen(px);
                    b += qBlue(px);
                }
            }
            auto channel = [a](int sum) { return a == 0 ? 0 : (sum * 255 + a / 2) / a; };
            small.setPixel(x, y, qRgba(channel(r), channel(g), channel(b), (a + n / 2) / n));
        }
    }
    return small;
}

// Runs `draw` in units of final pixels on a transparent image of `size` pixels.
QImage Render(QSize size, const std::function<void(QPainter&)>& draw)
{
    QImage big(size * kSupersample, QImage::Format_ARGB32_Premultiplied);
    big.fill(Qt::transparent);
    QPainter p(&big);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.scale(kSupersample, kSupersample);
    draw(p);
    p.end();
    return Downsample(big);
}

QImage RenderIcon(int size)
{
    return Render(QSize(size, size), [size](QPainter& p) {
        p.scale(size / kDesignSize, size / kDesignSize);
        DrawStone(p);
    });
}

using Palette = std::vector<QRgb>;

// The sixteen standard colours of 4-bit displays.
Palette SixteenColours()
{
    return {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xc0c0c0,
            0x808080, 0xff0000, 0x00ff00, 0xffff00, 0x0000ff, 0xff00ff, 0x00ffff, 0xffffff};
}

// A 6 × 6 × 6 colour cube followed by a ramp of 40 greys.
Palette TwoHundredFiftySixColours()
{
    Palette palette;
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 6; ++g) {
            for (int b = 0; b < 6; ++b) {
                palette.push_back(qRgb(r * 51, g * 51, b * 51) & 0xffffff);
            }
        }
    }
    for (int i = 0; i < 40; ++i) {
        const int v = (i * 255 + 19) / 39;
        palette.push_back(qRgb(v, v, v) & 0xffffff);
    }
    return palette;
}

// Colours are compared by luma and the two colour differences, luma counting
// double: a dark grey edge then stays black or grey instead of turning navy.
int ColourDistance(QRgb a, QRgb b)
{
    auto luma = [](QRgb c) { return (299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c)) / 1000; };
    const int dy = luma(a) - luma(b);
    const int du = (qBlue(a) - luma(a)) - (qBlue(b) - luma(b));
    const int dv = (qRed(a) - luma(a)) - (qRed(b) - luma(b));
    return 2 * dy * dy + du * du + dv * dv;
}

quint32 NearestColour(const Palette& palette, QRgb rgb)
{
    quint32 best = 0;
    for (quint32 i = 1; i < palette.size(); ++i) {
        if (ColourDistance(rgb, palette[i]) < ColourDistance(rgb, palette[best])) {
            best = i;
        }
    }
    return best;
}

void Put16(QByteArray& out, quint32 value)
{
    out += char(value & 0xff);
    out += char((value >> 8) & 0xff);
}

void Put32(QByteArray& out, quint32 value)
{
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

// BITMAPINFOHEADER with BI_RGB and the palette size left to the bit count.
void PutInfoHeader(QByteArray& out, int width, int height, int bits, qsizetype imageSize)
{
    Put32(out, 40);
    Put32(out, quint32(width));
    Put32(out, quint32(height));
    Put16(out, 1);
    Put16(out, quint32(bits));
    Put32(out, 0);
    Put32(out, quint32(imageSize));
    for (int i = 0; i < 4; ++i) { // resolution, colours used, colours important
        Put32(out, 0);
    }
}

// A bitmap as BMP and ICO store it: bottom row first, each row padded to four
// bytes; below 8 bits the leftmost pixel takes the highest bits of its byte,
// from 8 bits up each pixel is `bits` / 8 bytes of its value, lowest first.
QByteArray PixelRows(int width, int height, int bits, const std::function<quint32(int, int)>& pixel)
{
    const int stride = (width * bits + 31) / 32 * 4;
    QByteArray rows(stride * height, '\0');
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uchar*>(rows.data()) + (height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const quint32 value = pixel(x, y);
            if (bits >= 8) {
                for (int i = 0; i < bits / 8; ++i) {
                    row[x * bits / 8 + i] = uchar(value >> (8 * i));
                }
            } else {
                const int bit = x * bits;
                row[bit / 8] |= uchar(value << (8 - bits - bit % 8));
            }
        }
    }
    return rows;
}

// One image of an icon: header, palette, colour bitmap and transparency mask.
// The paletted images are opaque where the artwork is at least half covered.
QByteArray IconImage(const QImage& image, int bits)
{
    const int size = image.width();
    const Palette palette = bits == 4   ? SixteenColours()
                            : bits == 8 ? TwoHundredFiftySixColours()
                                        : Palette();
    auto transparent = [&](int x, int y) {
        return qAlpha(image.pixel(x, y)) < (bits == 32 ? 1 : 128);
    };
    const QByteArray colours = PixelRows(size, size, bits, [&](int x, int y) -> quint32 {
        if (bits == 32) {
            return image.pixel(x, y);
        }
        return transparent(x, y) ? 0 : NearestColour(palette, image.pixel(x, y));
    });
    const QByteArray mask =
        PixelRows(size, size, 1, [&](int x, int y) { return transparent(x, y) ? 1u : 0u; });

    QByteArray out;
    PutInfoHeader(out, size, 2 * size, bits, colours.size() + mask.size());
    for (QRgb colour : palette) {
        Put32(out, colour); // blue, green, red, 0
    }
    return out + colours + mask;
}

// The four sizes at 4 bits per pixel, then at 8, then at 32 with alpha.
QByteArray IconFile(const std::vector<QImage>& images)
{
    constexpr int bitCounts[] = {4, 8, 32};
    const int count = int(std::size(bitCounts) * images.size());
    QByteArray directory;
    QByteArray data;
    Put16(directory, 0);
    Put16(directory, 1); // an icon, not a cursor
    Put16(directory, quint32(count));
    for (int bits : bitCounts) {
        for (const QImage& image : images) {
            const QByteArray entry = IconImage(image, bits);
            directory += char(image.width());
            directory += char(image.height());
            directory += char(bits == 4 ? 16 : 0); // 0 stands for 256 colours or more
            directory += char(0);
            Put16(directory, 1);
            Put16(directory, quint32(bits));
            Put32(directory, quint32(entry.size()));
            Put32(directory, quint32(6 + 16 * count + data.size()));
            data += entry;
        }
    }
    return directory + data;
}

QByteArray BitmapFile(const QImage& image)
{
    const QByteArray rows = PixelRows(image.width(), image.height(), 24,
                                      [&](int x, int y) { return image.pixel(x, y); });
    constexpr int headers = 14 + 40;
    QByteArray out("BM");
    Put32(out, quint32(headers + rows.size()));
    Put32(out, 0);
    Put32(out, headers);
    PutInfoHeader(out, image.width(), image.height(), 24, rows.size());
    return out + rows;
}

QString SvgNumber(qreal value)
{
    return QString::number(value, 'g', 7);
}

// A path in SVG's syntax. A subpath that comes back to its start is closed with
// Z, so that its stroke joins there instead of ending in two caps.
QString SvgPathData(const QPainterPath& path)
{
    QStringList parts;
    QPointF start;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QString point = SvgNumber(e.x) + QLatin1Char(' ') + SvgNumber(e.y);
        const bool ends = i + 1 == path.elementCount() || path.elementAt(i + 1).isMoveTo();
        if (e.isMoveTo()) {
            start = e;
            parts << QLatin1Char('M') + point;
        } else if (e.isLineTo() && ends && QPointF(e) == start) {
            parts << QStringLiteral("Z");
        } else {
            parts << (e.isLineTo()    ? QStringLiteral("L")
                      : e.isCurveTo() ? QStringLiteral("C")
                                      : QString()) +
                         point;
            if (ends && QPointF(e) == start) {
                parts << QStringLiteral("Z");
            }
        }
    }
    return parts.join(QLatin1Char(' '));
}

// The stone as a scalable icon: one path for each layer, in design units.
QByteArray ScalableIcon()
{
    const QString size = SvgNumber(kDesignSize);
    QString svg = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" "
                                 "height=\"%1\" viewBox=\"0 0 %1 %1\">\n")
                      .arg(size);
    for (const StoneLayer& layer : StoneLayers()) {
        QString paint = QStringLiteral("fill=\"%1\"")
                            .arg(layer.fill.isValid() ? layer.fill.name() : QStringLiteral("none"));
        if (layer.stroke.isValid()) {
            paint += QStringLiteral(" stroke=\"%1\" stroke-width=\"%2\" stroke-linecap=\"round\" "
                                    "stroke-linejoin=\"round\"")
                         .arg(layer.stroke.name(), SvgNumber(layer.width));
        }
        svg += QStringLiteral("  <path %1 d=\"%2\"/>\n").arg(paint, SvgPathData(layer.path));
    }
    svg += QStringLiteral("</svg>\n");
    return svg.toUtf8();
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "make_artwork: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// The logo drawn at `scale` times its size, from the same shapes: sharp on a
// display of that device pixel ratio.
QImage RenderLogo(int scale)
{
    return Render(kLogoSize * scale, [scale](QPainter& p) {
        p.scale(scale, scale);
        DrawLogo(p);
    });
}

// Opaque pixels only, so that the PNG holds the very colours of the drawing.
bool WriteLogoPng(const QString& path, const QImage& image)
{
    if (!image.convertToFormat(QImage::Format_RGB32).save(path, "PNG")) {
        std::fprintf(stderr, "make_artwork: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

bool WritePng(const QDir& dir, const QImage& image)
{
    const QString folder = QStringLiteral("icons/hicolor/%1x%1/apps").arg(image.width());
    const QString path = dir.filePath(folder + QStringLiteral("/halvex-calculator.png"));
    if (!dir.mkpath(folder) || !image.save(path, "PNG")) {
        std::fprintf(stderr, "make_artwork: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_artwork <resources folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "make_artwork: cannot create %s\n", argv[1]);
        return 1;
    }

    std::vector<QImage> icons;
    for (int size : kIconSizes) {
        icons.push_back(RenderIcon(size));
    }
    bool ok = WriteFile(dir.filePath(QStringLiteral("logo.bmp")), BitmapFile(RenderLogo(1)));
    ok = WriteLogoPng(dir.filePath(QStringLiteral("logo@2x.png")), RenderLogo(2)) && ok;
    ok = WriteFile(dir.filePath(QStringLiteral("halvex.ico")), IconFile(icons)) && ok;
    for (const QImage& icon : icons) {
        ok = WritePng(dir, icon) && ok;
    }
    for (int size : kLargeIconSizes) {
        ok = WritePng(dir, RenderIcon(size)) && ok;
    }
    const QString scalable = QStringLiteral("icons/hicolor/scalable/apps");
    ok = dir.mkpath(scalable) &&
         WriteFile(dir.filePath(scalable + QStringLiteral("/halvex-calculator.svg")),
                   ScalableIcon()) &&
         ok;
    return ok ? 0 : 1;
}
