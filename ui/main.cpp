#include "appid.h"
#include "desktop.h"
#include "form1.h"
#include "processsignals.h"
#include "sessionend.h"
#include "standardstreams.h"

#include <QApplication>
#include <QLoggingCategory>

#include <cstdlib>

namespace {

// Qt 6.4's Wayland client may wait for ever, while the toolkit is taken down,
// for its event thread, which sleeps in wl_display_read_events: the window was
// closed and info.dat saved, yet the process never ends (about one close in
// five under KWin and mutter). There the program ends at once instead; nothing
// it owns needs taking down, and a Wayland clipboard ends with its client anyway.
void EndAtOnceWhereTeardownCanHang(int status)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        std::_Exit(status);
    }
#else
    Q_UNUSED(status);
#endif
}

// The program logs nothing, and Qt's warnings are no exception: written to a
// stderr that is a pipe nobody reads, the first one to find the pipe full
// would block the program for ever, and neither a close nor a SIGTERM would
// save the inputs again. Every category off (whatever QT_LOGGING_RULES says)
// also keeps quiet what Qt has other libraries write on their own, such as
// xkbcommon's debug output. Turning Qt off leaves stderr's descriptor as it is,
// for the terminal or the log file that other processes share. A fatal message
// still goes out: the program ends at once after it, and it says why the
// program could not start (no display, no platform plugin).
void LogNothing(QLoggingCategory* category)
{
    for (const QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg}) {
        category->setEnabled(type, false);
    }
}

} // namespace

int main(int argc, char** argv)
{
    OpenStandardStreams();
    IgnoreFileSizeSignal();
    IgnoreBrokenPipeSignal();
    QLoggingCategory::installFilter(LogNothing);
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
    const int status = QApplication::exec();
    EndAtOnceWhereTeardownCanHang(status);
    return status;
}
