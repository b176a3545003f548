#include "fonts.h"

#include <QFontDatabase>
#include <QStringList>

#include <algorithm>

namespace {

// Looked up once per list: each font asking for a family that is not
// installed would start a search of every font on the system for a stand-in.
QString FirstInstalled(const QStringList& families, bool scalableOnly)
{
    const QStringList installed = QFontDatabase::families();
    const auto found = std::ranges::find_if(families, [&](const QString& family) {
        return installed.contains(family, Qt::CaseInsensitive) &&
               (!scalableOnly || QFontDatabase::isSmoothlyScalable(family));
    });
    return found != families.end() ? *found : families.last();
}

} // namespace

const QString& WindowFamily()
{
    static const QString family =
        FirstInstalled({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                        QStringLiteral("Liberation Sans")},
                       true);
    return family;
}

const QString& SheetFamily()
{
    static const QString family =
        FirstInstalled({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")}, false);
    return family;
}
