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
