// The end of a session, of a terminal or of the user's patience, taken as a
// close of the main window: SIGTERM (logout and shutdown), SIGHUP (terminal
// gone) and SIGINT (Ctrl+C in the terminal) save and exit 0 like the close box;
// a signal the program was started with ignored (nohup) stays ignored.
#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

class QSocketNotifier;
class QWidget;

class SessionEnd : public QObject {
    Q_OBJECT

  public:
    // Closes `window` when one of the signals arrives, unless the process
    // started with that signal ignored; ignores them once destroyed, as the
    // program is then ending.
    explicit SessionEnd(QWidget* window);
    ~SessionEnd() override;

  private:
    void CloseWindow();

    QPointer<QWidget> window;
    QSocketNotifier* notifier = nullptr;
    std::vector<int> caught; // the signals handed to CloseWindow
};
