#include "desktop.h"

#include <QByteArray>
#include <QtGlobal>

void PreferX11WhereAvailable()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY")) {
        // Wayland stays the fallback should the X server not answer.
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb;wayland"));
    }
}
