// The end of a session, of a terminal or of the user's patience, taken as a
// close of the main window: SIGTERM (logout and shutdown), SIGHUP (terminal
// gone) and SIGINT (Ctrl+C in the terminal) save and exit 0 like the close box;
// a signal the program was started with ignored (nohup) stays ignored. The
// signals themselves are set up in core/processsignals_posix.cpp; this class
// only turns their arrival into the close.
//
// A logout through an X session manager (XSMP) needs no code here: Qt's xcb
// platform joins the session named by SESSION_MANAGER, answers SaveYourself
// itself (the program keeps no session state to restore) and turns Die into
// QEvent::Quit, which closes every window, so Form1's closeEvent saves and
// ends the program as the close box does. tests/x11/session-end.sh checks it
// with the minimal session manager of tests/x11/sessionmanager.cpp.
#pragma once

#include <QObject>
#include <QPointer>

class QSocketNotifier;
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

    QPointer<QWidget> window;
    QSocketNotifier* notifier = nullptr; // while the signals are caught
};
