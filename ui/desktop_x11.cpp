#include "desktop.h"

#include <QByteArray>
#include <QtGlobal>

void PreferX11WhereAvailable()
{
    // Linux only: Wine hands a Windows program the DISPLAY of its X server,
    // and a Windows Qt has no xcb platform to take.
#ifdef Q_OS_LINUX
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY")) {
        // Wayland stays the fallback should the X server not answer.
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb;wayland"));
    }
#endif
}
