#include "appid.h"
#include "desktop.h"
#include "form1.h"
#include "processsignals.h"
#include "sessionend.h"
#include "standardstreams.h"

#include <QApplication>

int main(int argc, char** argv)
{
    OpenStandardStreams();
    IgnoreFileSizeSignal();
    PreferX11WhereAvailable();
    // The program asks for the native window of the multiples window before it
    // shows it (to centre it over the main window and to tell its wishes), and
    // Qt would then give native windows to the main window's client area and
    // menu bar as well, its owner's children. On Wayland those are
    // subsurfaces, which Qt 6.8 repaints at twice their size once the
    // display's scale goes from 1 to 2: the counts, boxes and buttons fell out
    // of the window. Only windows need a native window of their own.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    // The program takes no options, and neither does the toolkit: Qt sees only
    // the program's name, so "-reverse" or "-style" on the command line change nothing.
    int toolkitArgc = argc > 0 ? 1 : 0;
    QApplication app(toolkitArgc, argv);
    // Lets a Wayland compositor match the window to its desktop entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(HALVEX_APP_ID));
    Form1 form;
    const SessionEnd sessionEnd(&form);
    form.Load();
    return QApplication::exec();
}
