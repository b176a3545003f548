// The end of a session, of a terminal or of the user's patience, taken as a
// close of the main window: SIGTERM (logout and shutdown), SIGHUP (terminal
// gone) and SIGINT (Ctrl+C in the terminal) save and exit 0 like the close box.
#pragma once

#include <QObject>
#include <QPointer>

class QSocketNotifier;
class QWidget;

class SessionEnd : public QObject {
    Q_OBJECT

  public:
    // Closes `window` when one of the signals arrives; restores the default
    // handling of the signals when destroyed.
    explicit SessionEnd(QWidget* window);
    ~SessionEnd() override;

  private:
    void CloseWindow();

    QPointer<QWidget> window;
    QSocketNotifier* notifier = nullptr;
};
