// The number routines that read and write every box: leading value, canonical
// text, number test and rounding, under a decimal-comma locale.
#include "numbers.h"
#include "threadwork.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTest>

#include <bit>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <unistd.h>
#include <vector>

using MaybeInt = std::optional<std::int32_t>;
// Lets QVariant hold the optional, which addColumn<MaybeInt> and QFETCH depend on to pass an
// expected value from a data slot to its test slot. The macro specializes a template in the global
// namespace, so it has to stay outside both namespaces below.
Q_DECLARE_METATYPE(MaybeInt)

namespace QTest {
// QCOMPARE calls this to print both sides when two MaybeInt values differ. It must be declared
// before the first such QCOMPARE, and Qt Test frees the result with delete[], so the text has to
// be a heap copy.
template <> inline char* toString(const MaybeInt& value)
{
    // The temporary QByteArray lives until the end of the full expression, so qstrdup still reads
    // valid bytes. Returning constData() itself would hand out a dangling pointer.
    return qstrdup(value ? QByteArray::number(*value).constData() : "conversion fails");
}
} // namespace QTest

namespace {

// The expected result in rows where the rounded value does not fit an int32; an empty optional is
// distinct from MaybeInt(0).
constexpr MaybeInt Fails = std::nullopt;
// 2 MiB, that is 2097152 bytes: long enough that work growing with the square of the length shows
// clearly in the CPU time hostileText() measures.
constexpr qsizetype kHuge = 2 * 1024 * 1024;

// The view borrows the bytes, so the QByteArray must outlive it. The size is passed explicitly
// because some rows hold NUL bytes, and a view built from the pointer alone would end at the first
// one.
std::string_view View(const QByteArray& bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// Exact and readable: 17 significant digits tell every two doubles apart.
QByteArray Exact(double x)
{
    // Tests compare this text instead of the doubles because QCOMPARE on two doubles is fuzzy,
    // accepting a relative difference of about 1e-12. It would take 9007199254740992 and
    // 9007199254740994 as equal and so miss a wrong rounding in the last bit.
    return QByteArray::number(x, 'g', 17);
}

// Turns the std::string from NumberText into the type of the expected column, so QCOMPARE can
// compare and print both sides.
QByteArray Text(double x)
{
    return QByteArray::fromStdString(NumberText(x));
}

// The count is in pieces, not bytes, so callers divide by the length of the piece: Repeat("1 ",
// kHuge / 2) is kHuge bytes long.
QByteArray Repeat(const QByteArray& piece, qsizetype count)
{
    return piece.repeated(count);
}

// x rounded to 15 significant digits by the C library, whose printf and strtod
// round exactly; beyond the range it reads as the nearest finite double, as
// LeadingNumber does. (printf and strtod follow the same locale, so the pair
// agrees under a decimal comma too.)
double RoundedTo15Digits(double x)
{
    // The longest output is a sign, one digit, the point, 14 decimals and an exponent such as
    // e+308, 22 characters and the NUL, so 40 bytes leave room.
    char text[40];
    // One digit stands before the point and 14 after it, which makes 15 significant digits
    // whatever the magnitude.
    std::snprintf(text, sizeof text, "%.14e", x);
    const double rounded = std::strtod(text, nullptr);
    // Rounding can lift a finite value out of the range: DBL_MAX, about 1.7976931348623157e308,
    // prints as 1.79769313486232e+308, which strtod returns as infinity. Clamping keeps the sign,
    // so -DBL_MAX becomes -DBL_MAX again.
    return std::isinf(rounded) ? std::copysign(DBL_MAX, rounded) : rounded;
}

bool UsesDecimalComma()
{
    // Asks the C library what is in force instead of looking at LC_ALL, since the variable can
    // name a locale that is not installed, and then the decimal point does not change.
    return std::strcmp(std::localeconv()->decimal_point, ",") == 0;
}

// Powers of ten and their neighbours, the values that round up into the next
// power, exact halves at the 15th digit, the ends of the range and subnormals.
std::vector<double> EdgeValues()
{
    // The literals with a 5 beyond the 15th digit test rounding and carries: 999999999999999.5
    // becomes 1e15, which needs another notation. The stepped neighbour of DBL_MIN is the largest
    // subnormal. 9007199254740993.0 is 2^53 + 1, which no double holds, so the compiler stores
    // 9007199254740992.
    std::vector<double> values = {DBL_MAX,
                                  DBL_MIN,
                                  std::nextafter(DBL_MIN, 0.0),
                                  std::numeric_limits<double>::denorm_min(),
                                  999999999999999.5,
                                  99999999999999.95,
                                  100000000000000.5,
                                  100000000000001.5,
                                  9.9999999999999995e-5,
                                  0.1 + 0.2,
                                  1.0 / 3,
                                  2147483647.5,
                                  9007199254740993.0};
    // The loop covers all powers of ten in the double range and goes one step below it: 1e-324 is
    // less than half the least subnormal, so at k = -324 the power is 0 and its upper neighbour is
    // the least subnormal.
    for (int k = -324; k <= 308; ++k) {
        const double power = std::pow(10.0, k);
        // Each power brings its two adjacent doubles and two values a few steps below it, which
        // must carry up to the power at 15 digits. The last factor puts a 5 in the 16th digit,
        // close to a tie. At k = 308 that product overflows to infinity, which the test using
        // these values skips.
        values.insert(values.end(),
                      {power, std::nextafter(power, 0.0), std::nextafter(power, DBL_MAX),
                       power * (1 - 4e-16), power * (1 - 6e-16), power * 5.000000000000005});
    }
    // The count is taken before the loop because push_back grows the vector; testing against
    // values.size() would never end.
    const std::size_t count = values.size();
    for (std::size_t i = 0; i < count; ++i) {
        // The negation makes a temporary, so push_back gets no reference into the vector, which
        // may reallocate here.
        values.push_back(-values[i]);
    }
    return values;
}

// Returns 200,000 values, two per round: one with random bits, spread over the whole exponent
// range, and one that looks like a decimal number somebody might enter. Random bits alone would
// seldom give a value of ordinary size.
std::vector<double> RandomValues()
{
    // The constant seed gives the same values on each run with the same standard library, so a
    // failure can be repeated.
    std::mt19937_64 random(0x4e756d62);
    // The bounds of 10^16 go past 15 significant digits, so many of these values have to be
    // rounded when written.
    std::uniform_int_distribution<std::int64_t> wholes(-10'000'000'000'000'000,
                                                       10'000'000'000'000'000);
    // 10^22 is the largest power of ten that a double holds exactly, so the divisors below add no
    // representation error of their own.
    std::uniform_int_distribution<int> scales(0, 22);
    std::vector<double> values;
    for (int i = 0; i < 100'000; ++i) {
        // Takes all 64 bits as a double, so infinities, NaNs and subnormals can occur. The caller
        // has to filter out what is not finite.
        values.push_back(std::bit_cast<double>(random()));
        const auto whole = static_cast<double>(wholes(random));
        // With whole = 12345 and a scale of 2 this gives 123.45.
        values.push_back(whole / std::pow(10.0, scales(random)));
    }
    return values;
}

} // namespace

// Qt Test runs each private slot as a test. Where a slot with the same name plus _data exists, it
// runs first and fills a table, and the test slot is then called once per row. The tables cover
// the routines one by one, numberTextOfEveryDoubleIsCanonical() checks that they agree with each
// other, and the last two tests cover running time and locale.
class TestNumbers : public QObject {
    Q_OBJECT

  private slots:
    // The column names and types must match the QFETCH calls in leadingNumber(). The rows together
    // describe the reading rule: spaces, tabs and line feeds are dropped wherever they stand, the
    // longest number at the start is read, and where none starts the value is 0.
    void leadingNumber_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("value");

        QTest::newRow("1 000") << QByteArray("1 000") << 1000.0;
        QTest::newRow("12a") << QByteArray("12a") << 12.0;
        QTest::newRow("5.5") << QByteArray("5.5") << 5.5;
        QTest::newRow(".5") << QByteArray(".5") << 0.5;
        QTest::newRow("1e3x") << QByteArray("1e3x") << 1000.0;
        QTest::newRow("lone minus") << QByteArray("-") << 0.0;
        QTest::newRow("abc") << QByteArray("abc") << 0.0;
        QTest::newRow("empty") << QByteArray() << 0.0;

        // clang-format off
        QTest::newRow("tab and line feed dropped")      << QByteArray("\t1\n0 0\n")                             << 100.0;
        // Carriage return is not among the dropped blanks, so it ends the number: 1, not 10.
        QTest::newRow("carriage return stops")          << QByteArray("1\r0")                                   << 1.0;
        // The literal is split because a hexadecimal escape takes all the hex digits that follow
        // it; joined, the 5 would become part of the escape. The two bytes are the UTF-8 form of
        // the no-break space.
        QTest::newRow("no-break space stops")           << QByteArray("\xc2\xa0" "5")                           << 0.0;
        // The length 3 is needed because QByteArray would otherwise stop at the NUL. The split
        // keeps the 6 out of the octal escape.
        QTest::newRow("NUL stops")                      << QByteArray("5\0" "6", 3)                             << 5.0;
        QTest::newRow("leading NUL")                    << QByteArray("\0" "5", 2)                              << 0.0;
        // These two bytes are the Arabic-Indic digit three in UTF-8. Only ASCII digits count, so
        // no number starts here.
        QTest::newRow("non-ASCII digit")                << QByteArray("\xd9\xa3")                               << 0.0;
        QTest::newRow("superscript after")              << QByteArray("1\xc2\xb2")                              << 1.0;
        QTest::newRow("plus")                           << QByteArray("+5")                                     << 5.0;
        QTest::newRow("plus point")                     << QByteArray("+.5")                                    << 0.5;
        QTest::newRow("minus point")                    << QByteArray("-.5")                                    << -0.5;
        QTest::newRow("two signs")                      << QByteArray("+-5")                                    << 0.0;
        QTest::newRow("lone point")                     << QByteArray(".")                                      << 0.0;
        // A point without a digit on either side is not a mantissa, so the exponent has nothing to
        // scale. In "5.e3" below, the one digit before the point is enough.
        QTest::newRow("point exponent")                 << QByteArray(".e3")                                    << 0.0;
        QTest::newRow("second point")                   << QByteArray("1.2.3")                                  << 1.2;
        QTest::newRow("trailing point")                 << QByteArray("5.")                                     << 5.0;
        QTest::newRow("trailing point exponent")        << QByteArray("5.e3")                                   << 5000.0;
        QTest::newRow("comma")                          << QByteArray("1,5")                                    << 1.0;
        QTest::newRow("signed exponent")                << QByteArray("-5.5E-1")                                << -0.55;
        // An e with no digit after it does not belong to the number, which then ends before the e
        // and keeps its value.
        QTest::newRow("incomplete exponent")            << QByteArray("1e")                                     << 1.0;
        QTest::newRow("exponent sign only")             << QByteArray("1e+")                                    << 1.0;
        QTest::newRow("doubled e")                      << QByteArray("1ee3")                                   << 1.0;
        // Blanks go before the number is parsed, so this is 1e-2.
        QTest::newRow("blanks in exponent")             << QByteArray("1 e - 2")                                << 0.01;
        // strtod would read this as 26, and the next two rows as infinity and NaN. Here the number
        // ends at the x, and a word gives 0.
        QTest::newRow("C hexadecimal")                  << QByteArray("0x1A")                                   << 0.0;
        QTest::newRow("inf")                            << QByteArray("inf")                                    << 0.0;
        QTest::newRow("nan")                            << QByteArray("nan")                                    << 0.0;
        // 2^53 + 1 lies exactly halfway between the doubles ending in 992 and 994; the tie goes to
        // the one with the even mantissa, 992.
        QTest::newRow("decimal tie to even")            << QByteArray("9007199254740993")                       << 9007199254740992.0;
        // One digit 21 places after the point lifts the value above the tie, so the answer is the
        // upper neighbour. A reader that cut the digits off after a fixed count would get this
        // wrong.
        QTest::newRow("decimal above tie")              << QByteArray("9007199254740993.000000000000000000001") << 9007199254740994.0;
        // Values beyond the range read as the largest finite double with their sign, never as
        // infinity.
        QTest::newRow("1e999")                          << QByteArray("1e999")                                  << DBL_MAX;
        QTest::newRow("-1e999")                         << QByteArray("-1e999")                                 << -DBL_MAX;
        // Half a step above DBL_MAX is about 1.79769313486231581e308. This text lies above that,
        // so it would round to infinity and is held at DBL_MAX.
        QTest::newRow("just past DBL_MAX")              << QByteArray("1.7976931348623159e308")                 << DBL_MAX;
        QTest::newRow("1e-999")                         << QByteArray("1e-999")                                 << 0.0;
        // The least subnormal is about 4.94e-324 and its half about 2.47e-324, so 2e-324 rounds to
        // 0 and 3e-324, in the next row, rounds up to the least subnormal.
        QTest::newRow("below half the least subnormal") << QByteArray("2e-324")                                 << 0.0;
        QTest::newRow("least subnormal")                << QByteArray("3e-324")                                 << std::numeric_limits<double>::denorm_min();
        // 10^500 times 10^-100 is 10^400, still too large. The range can be judged only after
        // digits and exponent are combined.
        QTest::newRow("huge with negative exponent")    << "1" + Repeat("0", 500) + "e-100"                     << DBL_MAX;
        QTest::newRow("tiny with positive exponent")    << "0." + Repeat("0", 500) + "1e+100"                   << 0.0;
        // The digits alone are 10^400, beyond the range, but the exponent brings them back to
        // 10^300. Clamping the mantissa first would lose this value.
        QTest::newRow("long mantissa, long shift")      << "1" + Repeat("0", 400) + "e-100"                     << 1e300;
        // clang-format on

        // Where the decimal number ends, its sign, and which side of the range a
        // number beyond it lies on: from the place of its first significant
        // digit and its exponent, whatever follows the number.
        const QByteArray zeros400 = Repeat("0", 400);
        // clang-format off
        QTest::newRow("two minus signs")                << QByteArray("--5")                                    << 0.0;
        QTest::newRow("minus after digits")             << QByteArray("1-1")                                    << 1.0;
        QTest::newRow("minus zero")                     << QByteArray("-0")                                     << -0.0;
        QTest::newRow("minus inf")                      << QByteArray("-inf")                                   << 0.0;
        QTest::newRow("minus lone point")               << QByteArray("-.")                                     << 0.0;
        QTest::newRow("exponent minus only")            << QByteArray("1e-")                                    << 1.0;
        // An exponent takes at most one sign, so no exponent is read and the value is 1.
        QTest::newRow("exponent with two signs")        << QByteArray("1e+-1")                                  << 1.0;
        // The number ends at the second e, after 1e5.
        QTest::newRow("second exponent")                << QByteArray("1e5e5")                                  << 100000.0;
        QTest::newRow("point first, exponent")          << QByteArray(".5e1")                                   << 5.0;
        QTest::newRow("fraction after exponent")        << QByteArray("1e2.5")                                  << 100.0;
        QTest::newRow("1E+400")                         << QByteArray("1E+400")                                 << DBL_MAX;
        // The exponent is 400 however many zeros precede it, so its size can't be judged by
        // counting its digits.
        QTest::newRow("exponent with leading zeros")    << QByteArray("1e+0000000000000000000400")              << DBL_MAX;
        QTest::newRow("-1e-999")                        << QByteArray("-1e-999")                                << -0.0;
        QTest::newRow("1e999 then a point")             << QByteArray("1e999.5")                                << DBL_MAX;
        QTest::newRow("1e999 then an e")                << QByteArray("1e999e")                                 << DBL_MAX;
        QTest::newRow("1e-999 then a minus")            << QByteArray("1e-999-1")                               << 0.0;
        // An exponent too long for a 64-bit integer must still count as very large. If it wrapped
        // round, it could come out small or negative.
        QTest::newRow("exponent beyond 64 bits")        << QByteArray("1e99999999999999999999")                 << DBL_MAX;
        QTest::newRow("negative exponent beyond 64 bits") << QByteArray("1e-99999999999999999999")             << 0.0;
        QTest::newRow("401 digits")                     << "1" + zeros400                                       << DBL_MAX;
        QTest::newRow("-401 digits")                    << "-1" + zeros400                                      << -DBL_MAX;
        // Zeros before the first significant digit add nothing to the magnitude, which is 10^400
        // as in the rows above.
        QTest::newRow("401 digits after zeros")         << "0001" + zeros400                                    << DBL_MAX;
        QTest::newRow("401 digits, a fraction")         << "1" + zeros400 + ".5"                                << DBL_MAX;
        QTest::newRow("401 digits, an e")               << "1" + zeros400 + "e"                                 << DBL_MAX;
        QTest::newRow("401 digits, e+")                 << "1" + zeros400 + "e+"                                << DBL_MAX;
        // 10^400 times 10^-9 is 10^391, still beyond the range; with e-99 in the next row it is
        // 10^301 and is read normally.
        QTest::newRow("401 digits, e-9")                << "1" + zeros400 + "e-9"                               << DBL_MAX;
        QTest::newRow("401 digits, e-99: in range")     << "1" + zeros400 + "e-99"                              << 1e301;
        QTest::newRow("401 digits, then e-xx")          << "1" + zeros400 + "e-xx"                              << DBL_MAX;
        // The 1 stands in the 401st decimal place, so the value is 10^-401 and reads as 0. An
        // exponent of +9 gives 10^-392, still 0, while +99 gives 10^-302, which is in range.
        QTest::newRow("401st decimal")                  << "0." + zeros400 + "1"                                << 0.0;
        QTest::newRow("401st decimal, an e")            << "0." + zeros400 + "1e"                               << 0.0;
        QTest::newRow("401st decimal, e+9")             << "." + zeros400 + "1e+9"                              << 0.0;
        QTest::newRow("401st decimal, e+99: in range")  << "." + zeros400 + "1e+99"                             << 1e-302;
        // 10^-401 times 10^800 is 10^399: a number that starts far below the range can end up
        // above it.
        QTest::newRow("401st decimal, e+800")           << "0." + zeros400 + "1e+800"                           << DBL_MAX;
        QTest::newRow("-401st decimal")                 << "-0." + zeros400 + "1"                               << -0.0;
        // clang-format on

        // clang-format off
        QTest::newRow("&HFFFF")                        << QByteArray("&HFFFF")                                             << 65535.0;
        QTest::newRow("&hff lower case")               << QByteArray("&hff")                                               << 255.0;
        QTest::newRow("&H7fffffff mixed case")         << QByteArray("&H7fffffff")                                         << 2147483647.0;
        // The digits are read as an unsigned value: eight F digits are 4294967295, not -1.
        QTest::newRow("&HFFFFFFFF")                    << QByteArray("&HFFFFFFFF")                                         << 4294967295.0;
        // 2^64 - 1 needs 64 significant bits and a double has 53, so it rounds up to 2^64.
        QTest::newRow("&H 64 bits")                    << QByteArray("&HFFFFFFFFFFFFFFFF")                                 << 18446744073709551616.0;
        // This is 2^53 + 1, a tie that goes down to the even mantissa. The next row is 2^53 + 3, a
        // tie between 994 and 996 in the last digits, which goes up to 996.
        QTest::newRow("&H tie to even")                << QByteArray("&H20000000000001")                                   << 9007199254740992.0;
        QTest::newRow("&H tie to even upwards")        << QByteArray("&H20000000000003")                                   << 9007199254740996.0;
        // The first 14 digits are the tie 2^53 + 1, and 21 more digits shift it by 84 bits. The
        // final 1 breaks the tie upwards, so the low bits must be remembered even when they no
        // longer fit an integer.
        QTest::newRow("&H far low bit breaks the tie") << QByteArray("&H20000000000001000000000000000000001")              << std::ldexp(9007199254740994.0, 84);
        // Thirteen F digits and an 8 are 53 one bits, the full mantissa of a double. With 242
        // zeros the number has 256 digits, or 1024 bits, which is DBL_MAX without rounding.
        QTest::newRow("&H DBL_MAX exactly")            << "&HFFFFFFFFFFFFF8" + Repeat("0", 242)                            << DBL_MAX;
        QTest::newRow("&H 2^1020")                     << "&H1" + Repeat("0", 255)                                         << std::ldexp(1.0, 1020);
        // 16^256 is 2^1024, the first power of two beyond the range. The row after it is one less
        // than that, which rounds up to the same value and is clamped too.
        QTest::newRow("&H 2^1024")                     << "&H1" + Repeat("0", 256)                                         << DBL_MAX;
        QTest::newRow("&H just below 2^1024")          << "&H" + Repeat("F", 256)                                          << DBL_MAX;
        QTest::newRow("&H stops at non-digit")         << QByteArray("&HFF.8")                                             << 255.0;
        QTest::newRow("&H blanks dropped")             << QByteArray("& H 1 0")                                            << 16.0;
        QTest::newRow("&H no digit")                   << QByteArray("&H")                                                 << 0.0;
        QTest::newRow("&H non-digit")                  << QByteArray("&HG1")                                               << 0.0;
        QTest::newRow("&O777")                         << QByteArray("&O777")                                              << 511.0;
        QTest::newRow("&o lower case")                 << QByteArray("&o17")                                               << 15.0;
        // 8 is not an octal digit, so this reads as &O17, which is 15.
        QTest::newRow("&O stops at 8")                 << QByteArray("&O178")                                              << 15.0;
        QTest::newRow("&O no digit")                   << QByteArray("&O8")                                                << 0.0;
        // A 4 followed by 17 octal digits is 4 times 8^17, or 2^53, and the final 1 makes it the
        // same tie as in the hexadecimal rows. The next row adds 30 digits, a shift of 90 bits,
        // with a last 1 that breaks it.
        QTest::newRow("&O tie to even")                << QByteArray("&O400000000000000001")                               << 9007199254740992.0;
        QTest::newRow("&O far low bit breaks the tie") << QByteArray("&O400000000000000001000000000000000000000000000001") << std::ldexp(9007199254740994.0, 90);
        // 8^342 is 2^1026, beyond the range.
        QTest::newRow("&O beyond DBL_MAX")             << "&O1" + Repeat("0", 342)                                         << DBL_MAX;
        // A sign and a base prefix do not combine: after the minus a decimal digit or a point is
        // expected, so nothing is read.
        QTest::newRow("signed &H")                     << QByteArray("-&H1")                                               << 0.0;
        QTest::newRow("other & letter")                << QByteArray("&X1")                                                << 0.0;
        // clang-format on
    }
    void leadingNumber()
    {
        QFETCH(QByteArray, text);
        QFETCH(double, value);
        QCOMPARE(Exact(LeadingNumber(View(text))), Exact(value));
    }

    // The rows describe the written form: up to 15 significant digits, a point as the decimal sign
    // and no trailing zeros; plain notation from 0.0001 to below 1E+15, and outside that an
    // upper-case E, a sign and at least two exponent digits.
    void numberText_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<QByteArray>("text");

        QTest::newRow("1000") << 1000.0 << QByteArray("1000");
        QTest::newRow("-5") << -5.0 << QByteArray("-5");
        QTest::newRow("5.5") << 5.5 << QByteArray("5.5");
        QTest::newRow("0.5") << 0.5 << QByteArray("0.5");
        QTest::newRow("1000.25") << 1000.25 << QByteArray("1000.25");
        QTest::newRow("0.0001") << 0.0001 << QByteArray("0.0001");
        QTest::newRow("0.00001") << 0.00001 << QByteArray("1E-05");
        QTest::newRow("1e15") << 1e15 << QByteArray("1E+15");
        QTest::newRow("0.000025") << 0.000025 << QByteArray("2.5E-05");

        // clang-format off
        QTest::newRow("zero")              << 0.0                                       << QByteArray("0");
        // Zero loses its sign, so both zeros have one text.
        QTest::newRow("negative zero")     << -0.0                                      << QByteArray("0");
        QTest::newRow("largest plain")     << 123456789012345.0                         << QByteArray("123456789012345");
        QTest::newRow("1e14")              << 1e14                                      << QByteArray("100000000000000");
        QTest::newRow("16 digits")         << 1234567890123456.0                        << QByteArray("1.23456789012346E+15");
        // The notation depends on the rounded value. At 15 digits this number carries into 10^15,
        // so it takes the exponent form although the number itself is below the limit. The next
        // two rows carry the other way, into values that stay or become plain.
        QTest::newRow("carry into 1E+15")  << 999999999999999.5                         << QByteArray("1E+15");
        QTest::newRow("carry into 1e14")   << 99999999999999.95                         << QByteArray("100000000000000");
        QTest::newRow("carry into 0.0001") << 9.9999999999999995e-5                     << QByteArray("0.0001");
        QTest::newRow("just below 0.0001") << 9.999999999999e-5                         << QByteArray("9.999999999999E-05");
        // The 16th digit is an exact half, so the 15th goes to the even neighbour: down to a final
        // 0 here, and from 1.5 up to 2 in the next row.
        QTest::newRow("half to even down") << 100000000000000.5                         << QByteArray("100000000000000");
        QTest::newRow("half to even up")   << 100000000000001.5                         << QByteArray("100000000000002");
        // The sum is 0.30000000000000004 as a double; at 15 digits the difference is gone and the
        // trailing zeros are dropped.
        QTest::newRow("0.1 + 0.2")         << 0.1 + 0.2                                 << QByteArray("0.3");
        QTest::newRow("1/3")               << 1.0 / 3                                   << QByteArray("0.333333333333333");
        QTest::newRow("-2/3")              << -2.0 / 3                                  << QByteArray("-0.666666666666667");
        QTest::newRow("no grouping")       << 1234567.25                                << QByteArray("1234567.25");
        QTest::newRow("int32 max")         << 2147483647.0                              << QByteArray("2147483647");
        QTest::newRow("int32 min")         << -2147483648.0                             << QByteArray("-2147483648");
        QTest::newRow("1e100")             << 1e100                                     << QByteArray("1E+100");
        QTest::newRow("-1e-100")           << -1e-100                                   << QByteArray("-1E-100");
        // This text is slightly above DBL_MAX because the 15th digit was rounded up. It reads back
        // as DBL_MAX only because LeadingNumber clamps.
        QTest::newRow("DBL_MAX")           << DBL_MAX                                   << QByteArray("1.79769313486232E+308");
        QTest::newRow("-DBL_MAX")          << -DBL_MAX                                  << QByteArray("-1.79769313486232E+308");
        // To 15 digits this is 2.22507385850720, and the trailing zero is dropped, which leaves
        // 14.
        QTest::newRow("DBL_MIN")           << DBL_MIN                                   << QByteArray("2.2250738585072E-308");
        QTest::newRow("least subnormal")   << std::numeric_limits<double>::denorm_min() << QByteArray("4.94065645841247E-324");
        QTest::newRow("infinity")          << HUGE_VAL                                  << QByteArray("Infinity");
        QTest::newRow("-infinity")         << -HUGE_VAL                                 << QByteArray("-Infinity");
        QTest::newRow("NaN")               << std::nan("")                              << QByteArray("NaN");
        // clang-format on
    }
    void numberText()
    {
        QFETCH(double, x);
        QFETCH(QByteArray, text);
        QCOMPARE(Text(x), text);
    }

    // "passes" and "rounded" are independent: text that fails the number test can still lead with
    // a usable number, as 12a does with 12. In these rows a text passes only if it is exactly what
    // NumberText writes for a finite value, so other spellings of the same number fail.
    void numberTest_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<MaybeInt>("rounded");

        QTest::newRow("1000") << QByteArray("1000") << true << MaybeInt(1000);
        QTest::newRow("0") << QByteArray("0") << true << MaybeInt(0);
        QTest::newRow("0100") << QByteArray("0100") << false << MaybeInt(100);
        QTest::newRow("00") << QByteArray("00") << false << MaybeInt(0);
        QTest::newRow("12a") << QByteArray("12a") << false << MaybeInt(12);
        QTest::newRow("blank, 7") << QByteArray(" 7") << false << MaybeInt(7);
        QTest::newRow("7, blank") << QByteArray("7 ") << false << MaybeInt(7);
        QTest::newRow("+5") << QByteArray("+5") << false << MaybeInt(5);
        QTest::newRow("-0") << QByteArray("-0") << false << MaybeInt(0);
        QTest::newRow("1,000") << QByteArray("1,000") << false << MaybeInt(1);
        QTest::newRow("1e3") << QByteArray("1e3") << false << MaybeInt(1000);
        QTest::newRow("5.") << QByteArray("5.") << false << MaybeInt(5);
        QTest::newRow(".5") << QByteArray(".5") << false << MaybeInt(0);
        // The trailing zero fails the test, but the value is still 5.5, a tie that rounds to the
        // even 6.
        QTest::newRow("5.50") << QByteArray("5.50") << false << MaybeInt(6);
        QTest::newRow("-5") << QByteArray("-5") << true << MaybeInt(-5);
        QTest::newRow("5.5") << QByteArray("5.5") << true << MaybeInt(6);
        QTest::newRow("2.5") << QByteArray("2.5") << true << MaybeInt(2);
        QTest::newRow("1000.5") << QByteArray("1000.5") << true << MaybeInt(1000);
        QTest::newRow("1001.5") << QByteArray("1001.5") << true << MaybeInt(1002);
        QTest::newRow("0.5") << QByteArray("0.5") << true << MaybeInt(0);
        QTest::newRow("-0.5") << QByteArray("-0.5") << true << MaybeInt(0);
        // The value is fine but its written form is 1E-05, so this spelling fails, while "1E-05"
        // passes further down.
        QTest::newRow("0.00001") << QByteArray("0.00001") << false << MaybeInt(0);
        QTest::newRow("999999999") << QByteArray("999999999") << true << MaybeInt(999999999);
        QTest::newRow("1E+15") << QByteArray("1E+15") << true << Fails;

        QTest::newRow("1E-05") << QByteArray("1E-05") << true << MaybeInt(0);
        QTest::newRow("-2E+20") << QByteArray("-2E+20") << true << Fails;
        // One more than the largest int32: valid as a number, yet without an integer result.
        QTest::newRow("ten digits") << QByteArray("2147483648") << true << Fails;
        QTest::newRow("int32 min") << QByteArray("-2147483648") << true << MaybeInt(INT32_MIN);
        QTest::newRow("lower-case e") << QByteArray("1e+15") << false << Fails;
        QTest::newRow("exponent without sign") << QByteArray("1E15") << false << Fails;
        QTest::newRow("three exponent digits") << QByteArray("1E+015") << false << Fails;
        QTest::newRow("exponent with .0") << QByteArray("1.0E+15") << false << Fails;
        // 0.0001 is still written plainly, so the exponent form of the same value fails.
        QTest::newRow("exponent where plain") << QByteArray("1E-04") << false << MaybeInt(0);
        QTest::newRow("plain where exponent") << QByteArray("1000000000000000") << false << Fails;
        // This reads as DBL_MAX, whose text is these same characters, so it passes. 1E+999 in the
        // next row also reads as DBL_MAX but would be written differently, so it fails.
        QTest::newRow("DBL_MAX text") << QByteArray("1.79769313486232E+308") << true << Fails;
        QTest::newRow("beyond the range") << QByteArray("1E+999") << false << Fails;
        QTest::newRow("&H10") << QByteArray("&H10") << false << MaybeInt(16);
        // NumberText can write this word and NaN, but neither passes as a number, and since no
        // digit leads them, both read as 0.
        QTest::newRow("Infinity") << QByteArray("Infinity") << false << MaybeInt(0);
        QTest::newRow("NaN") << QByteArray("NaN") << false << MaybeInt(0);
        // The explicit length keeps the NUL in the text; without it the row would test a plain 5,
        // which passes.
        QTest::newRow("NUL after") << QByteArray("5\0", 2) << false << MaybeInt(5);
    }
    void numberTest()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, passes);
        QFETCH(MaybeInt, rounded);
        QCOMPARE(IsValidNumber(View(text)), passes);
        // Rounding runs on the leading value whether or not the text passed the number test.
        QCOMPARE(RoundToInt(LeadingNumber(View(text))), rounded);
    }

    // Halves go to the even neighbour, and the int32 range applies to the rounded result, not to x
    // itself. The rows near the limits depend on that order.
    void roundToInt_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<MaybeInt>("rounded");

        // clang-format off
        QTest::newRow("0.5")               << 0.5                                       << MaybeInt(0);
        QTest::newRow("1.5")               << 1.5                                       << MaybeInt(2);
        QTest::newRow("2.5")               << 2.5                                       << MaybeInt(2);
        QTest::newRow("-0.5")              << -0.5                                      << MaybeInt(0);
        QTest::newRow("-1.5")              << -1.5                                      << MaybeInt(-2);
        QTest::newRow("-2.5")              << -2.5                                      << MaybeInt(-2);
        // This is the largest double below 0.5. Rounding by adding 0.5 and taking the floor would
        // give 1, because the sum itself rounds up to 1.
        QTest::newRow("just below a half") << 0.49999999999999994                       << MaybeInt(0);
        QTest::newRow("just above a half") << 2.5000000000000004                        << MaybeInt(3);
        QTest::newRow("999999999.5")       << 999999999.5                               << MaybeInt(1000000000);
        QTest::newRow("1000000000.5")      << 1000000000.5                              << MaybeInt(1000000000);
        QTest::newRow("least subnormal")   << std::numeric_limits<double>::denorm_min() << MaybeInt(0);
        QTest::newRow("2147483647")        << 2147483647.0                              << MaybeInt(INT32_MAX);
        // Above INT32_MAX before rounding but equal to it afterwards, so it fits.
        QTest::newRow("2147483647.4")      << 2147483647.4                              << MaybeInt(INT32_MAX);
        QTest::newRow("2147483646.5")      << 2147483646.5                              << MaybeInt(2147483646);
        // The tie between 2147483647 and 2147483648 goes to the even number, which is one too
        // large.
        QTest::newRow("2147483647.5")      << 2147483647.5                              << Fails;
        QTest::newRow("2147483648")        << 2147483648.0                              << Fails;
        QTest::newRow("-2147483648")       << -2147483648.0                             << MaybeInt(INT32_MIN);
        QTest::newRow("-2147483648.4")     << -2147483648.4                             << MaybeInt(INT32_MIN);
        // At the lower end the even neighbour is INT32_MIN itself, so this half fits where the
        // matching half at the upper end fails. Slightly further out, -2147483648.6 rounds to
        // -2147483649 and fails.
        QTest::newRow("-2147483648.5")     << -2147483648.5                             << MaybeInt(INT32_MIN);
        QTest::newRow("-2147483648.6")     << -2147483648.6                             << Fails;
        QTest::newRow("-2147483649.5")     << -2147483649.5                             << Fails;
        QTest::newRow("1e15")              << 1e15                                      << Fails;
        QTest::newRow("DBL_MAX")           << DBL_MAX                                   << Fails;
        QTest::newRow("-DBL_MAX")          << -DBL_MAX                                  << Fails;
        QTest::newRow("infinity")          << HUGE_VAL                                  << Fails;
        QTest::newRow("-infinity")         << -HUGE_VAL                                 << Fails;
        // Comparisons with NaN are false, so a range check that only rejects values above or below
        // the limits would let it through to the integer conversion.
        QTest::newRow("NaN")               << std::nan("")                              << Fails;
        // clang-format on
    }
    void roundToInt()
    {
        QFETCH(double, x);
        QFETCH(MaybeInt, rounded);
        QCOMPARE(RoundToInt(x), rounded);
    }

    // Ties the routines together over some 200,000 values: what NumberText writes must pass
    // IsValidNumber, and LeadingNumber must read it back as the value rounded to 15 digits. It
    // loops instead of using a data table, so a failure message has to name the value itself.
    void numberTextOfEveryDoubleIsCanonical()
    {
        std::vector<double> values = EdgeValues();
        const std::vector<double> random = RandomValues();
        values.insert(values.end(), random.begin(), random.end());
        for (const double x : values) {
            // Infinities and NaNs come from the random bit patterns and from the overflowing
            // product in EdgeValues(). Their texts are not valid numbers, so neither check applies
            // to them.
            if (!std::isfinite(x)) {
                continue;
            }
            const std::string text = NumberText(x);
            const QByteArray context = Exact(x) + " gives " + QByteArray::fromStdString(text);
            if (!IsValidNumber(text)) {
                // QFAIL returns from the slot, so the first bad value ends the test.
                QFAIL(context + " which fails the number test");
            }
            // The comparison is exact and is made with the rounded value, since x itself need not
            // survive: 1/3 comes back as 0.333333333333333. Negative zero, written as "0", still
            // matches because the two zeros compare equal.
            if (LeadingNumber(text) != RoundedTo15Digits(x)) {
                QFAIL(context + " which reads back as " + Exact(LeadingNumber(text)) + ", not as " +
                      Exact(RoundedTo15Digits(x)));
            }
        }
    }

    // Each text is about 2 MiB long and has a known value, so a shortcut that stays fast by giving
    // up on long input is caught as well as slow code.
    void hostileText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("value");

        const QByteArray zeros = Repeat("0", kHuge);
        const QByteArray nines = Repeat("9", kHuge);
        const QByteArray hugeCount = QByteArray::number(kHuge);
        // clang-format off
        QTest::newRow("megabytes of digits")            << Repeat("1", kHuge)                                  << DBL_MAX;
        QTest::newRow("negative megabytes of digits")   << "-" + Repeat("7", kHuge)                            << -DBL_MAX;
        QTest::newRow("digits between blanks")          << Repeat("1 ", kHuge / 2)                             << DBL_MAX;
        QTest::newRow("megabytes of blanks")            << Repeat(" \t\n", kHuge / 3) + "5"                    << 5.0;
        // 1.999... with two million nines is far nearer to 2 than to the double below it, so it
        // rounds to exactly 2.
        QTest::newRow("megabytes of fraction nines")    << "1." + nines                                        << 2.0;
        // The 1 stands in decimal place kHuge + 1, and the exponent kHuge + 1 cancels that
        // exactly. The next row does the same with kHuge zeros before the point and the exponent
        // -kHuge. Both need the position and the exponent counted without limits.
        QTest::newRow("tiny mantissa, huge exponent")   << "0." + zeros + "1e" + QByteArray::number(kHuge + 1) << 1.0;
        QTest::newRow("huge mantissa, tiny exponent")   << "1" + zeros + "e-" + hugeCount                      << 1.0;
        QTest::newRow("megabytes of exponent digits")   << "1e" + nines                                        << DBL_MAX;
        QTest::newRow("megabytes of negative exponent") << "-1e-" + nines                                      << -0.0;
        // Zero stays zero at any exponent, so a huge exponent must not lead to DBL_MAX by itself.
        QTest::newRow("huge exponent on zero")          << "0e" + nines                                        << 0.0;
        QTest::newRow("megabytes of points")            << Repeat(".", kHuge)                                  << 0.0;
        QTest::newRow("megabytes of minus signs")       << Repeat("-", kHuge)                                  << 0.0;
        // The text starts 1e+1e+1, so the first number is 1e+1, or 10, and it ends at the second
        // e.
        QTest::newRow("repeated exponents")             << Repeat("1e+", kHuge / 3)                            << 10.0;
        QTest::newRow("&H megabytes")                   << "&H" + Repeat("F", kHuge)                           << DBL_MAX;
        // Two million leading zeros must not count as magnitude; what remains is &O17, or 15.
        QTest::newRow("&O megabytes of zeros")          << "&O" + zeros + "17"                                 << 15.0;
        // clang-format on

        QByteArray everyByte = "7";
        // The first byte appended is NUL, which ends the number straight after the 7. The rest
        // cycles through all 256 byte values, digits included, and must not change the result.
        for (int i = 0; i < kHuge; ++i) {
            everyByte.append(static_cast<char>(i % 256));
        }
        QTest::newRow("every byte value") << everyByte << 7.0;
    }
    void hostileText()
    {
        QFETCH(QByteArray, text);
        QFETCH(double, value);
        double leading = 0;
        // Starts as true, the opposite of what the test expects, so the check below passes only if
        // IsValidNumber really ran and said no.
        bool valid = true;
        // Both routines run inside the one measured call, so the time limit covers their sum.
        // Comparing and formatting the results stays outside it.
        const qint64 cpuMs = threadwork::CpuMs([&] {
            leading = LeadingNumber(View(text));
            valid = IsValidNumber(View(text));
        });
        QCOMPARE(Exact(leading), Exact(value));
        // No row is in the form NumberText writes, which is a few dozen characters at most, so the
        // number test must reject them all.
        QVERIFY(!valid);
        // Linear work on 2 MiB takes well under a second even in a debug build
        // under the sanitizers; quadratic work would take hours. CPU time, which
        // a busy machine leaves alone, where the wall clock would count waits.
        QVERIFY2(cpuMs < 5000, qPrintable(QString::number(cpuMs) + " ms of CPU time"));
    }

    // main() asks for de_DE.UTF-8 before Qt starts, so every test in this file
    // runs under a decimal comma, as the program does for a German user.
    void decimalCommaLocale()
    {
        // Without a decimal comma the checks below would prove nothing about the locale, so the
        // test ends here with a skip or a failure instead of passing.
        if (!UsesDecimalComma()) {
#ifdef Q_OS_WIN
            QSKIP("the C library of Windows takes its locale from the regional settings "
                  "(setlocale), not from LC_ALL");
#else
            // An ordinary user can't generate a locale, so for them the test is skipped. Root can,
            // so there a missing locale counts as a failure and can't go unnoticed.
            if (geteuid() != 0) {
                QSKIP("de_DE.UTF-8 is not installed; tools/install-deps.sh (as root) generates it");
            }
            QFAIL("the locale de_DE.UTF-8 could not be set; tools/install-deps.sh generates it");
#endif
        }
        // The locale really bites the C library and Qt...
        char printed[16];
        std::snprintf(printed, sizeof printed, "%.1f", 5.5);
        QCOMPARE(printed, "5,5");
        // Under a decimal comma strtod stops at the point and returns 5. This is the misreading
        // that LeadingNumber must not share.
        QCOMPARE(std::strtod("5.5", nullptr), 5.0);
        QCOMPARE(QLocale::system().toString(5.5), QStringLiteral("5,5"));
        // ...and leaves the number routines alone.
        QCOMPARE(Text(5.5), "5.5");
        QCOMPARE(Text(1234567.25), "1234567.25");
        QCOMPARE(Text(0.000025), "2.5E-05");
        // The same text that strtod has just read as 5 has to give 5.5 here, and "5,5" has to stop
        // at the comma, as it does in the leadingNumber() table.
        QCOMPARE(Exact(LeadingNumber("5.5")), Exact(5.5));
        QCOMPARE(Exact(LeadingNumber("5,5")), Exact(5));
        QCOMPARE(Exact(LeadingNumber("2.5E-05")), Exact(0.000025));
        QVERIFY(IsValidNumber("1000.25"));
        QVERIFY(!IsValidNumber("1000,25"));
        QCOMPARE(RoundToInt(LeadingNumber("1001.5")), MaybeInt(1002));
    }
};

// A handwritten main is needed because QTEST_MAIN creates the application object itself and leaves
// no place to set the environment first. LC_ALL overrides LANG and the other LC_ variables, so the
// user's own settings do not matter.
int main(int argc, char* argv[])
{
    // QCoreApplication takes the C locale from the environment, as every Qt
    // program does; the tests must hold under a decimal comma.
    qputenv("LC_ALL", "de_DE.UTF-8");
    QCoreApplication app(argc, argv);
    TestNumbers test;
    // qExec returns the number of failed tests, so the process exits with 0 only if none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_numbers.moc"
