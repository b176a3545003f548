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
    // The multiples window needs its native window before it is shown (to
    // centre it over the main window; the window manager reads its wishes
    // then), and by Qt's rule for siblings that would make every other child
    // of its owner native too: the main window's menu bar and client area. On
    // Wayland those become subsurfaces, which Qt 6.8 draws at the wrong size
    // after a change of scale (from 1 to 2 the counts, boxes and buttons fell
    // out of the window) and at a fractional scale (at 1.5 a strip of the menu
    // bar stayed under it). Only windows need a native window of their own.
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
