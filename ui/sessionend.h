// The end of a session, of a terminal or of the user's patience, taken as a
// close of the main window: SIGTERM (logout and shutdown), SIGHUP (terminal
// gone) and SIGINT (Ctrl+C in the terminal) save and exit 0 like the close box;
// a signal the program was started with ignored (nohup) stays ignored. On
// Windows the same goes for the console's Ctrl+C, Ctrl+Break and close, where
// the program has a console. The signals themselves are set up in
// core/processsignals_posix.cpp and core/processsignals_windows.cpp; this class
// only turns their arrival into the close, through a notifier of the platform
// (sessionend_posix.cpp, sessionend_windows.cpp).
//
// A logout through an X session manager (XSMP) needs no code here: Qt's xcb
// platform joins the session named by SESSION_MANAGER, answers SaveYourself
// itself (the program keeps no session state to restore) and turns Die into
// QEvent::Quit, which closes every window, so Form1's closeEvent saves and
// ends the program as the close box does. tests/x11/session-end.sh checks it
// with the minimal session manager of tests/x11/sessionmanager.cpp.
//
// Nor do Windows' log-off and shut-down, or taskkill without /F: taskkill
// sends WM_CLOSE, which Qt turns into the window's close event, and Qt's
// windows platform answers WM_QUERYENDSESSION itself and on WM_ENDSESSION
// quits, which closes every window before the handler returns, as it must:
// the system may end the process as soon as it has. tests/windows/session-end.sh
// checks both under Wine.
#pragma once

#include "processsignals.h"

#include <QObject>
#include <QPointer>

class QWidget;

class SessionEnd : public QObject {
    Q_OBJECT

  public:
    // Closes `window` when one of the signals arrives; ignores them once
    // destroyed, as the program is then ending.
    explicit SessionEnd(QWidget* window);
    ~SessionEnd() override;

  private:
    void CloseWindow();
    // A notifier, child of this, that calls CloseWindow when `waiter` turns ready.
    QObject* WatchEndingSignals(EndingSignalWaiter waiter);

    QPointer<QWidget> window;
    QObject* notifier = nullptr; // while the signals are caught
};
