/*
 * Passes box texts as UTF-8 to the number routines and turns results back into QString; nothing
 * here changes a box or its focus.
 */
#include "boxnumbers.h"

#include "numbers.h"

#include <QLineEdit>

namespace {

std::string Utf8(const QLineEdit* box)
{
    return box->text().toStdString();
}

} // namespace

QString NumberQText(double value)
{
    return QString::fromStdString(NumberText(value));
}

QString CanonicalText(const QString& text)
{
    return NumberQText(LeadingNumber(text.toStdString()));
}

std::optional<std::int32_t> ValidBoxNumber(const QLineEdit* box)
{
    const std::string text = Utf8(box);
    if (!IsValidNumber(text)) {
        return std::nullopt;
    }
    // A number that passed the test can still give nothing here, and the caller cannot tell that
    // from a failed test.
    return RoundToInt(LeadingNumber(text));
}

std::optional<std::int32_t> RoundedBoxNumber(const QLineEdit* box)
{
    return RoundToInt(LeadingNumber(Utf8(box)));
}
