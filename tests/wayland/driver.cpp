// A Qt generic plugin that plays the user of the real program on a Wayland
// compositor that has no input devices (Weston's headless back end):
//   QT_PLUGIN_PATH=<dir with generic/> QT_QPA_GENERIC_PLUGINS=halvexdriver:<report file>
// It enters 1000 and 20 and runs Calculate, asks for maximise and then full screen on the main
// window and on the multiples window, maximise as the title bar's maximise button does
// (QWindow's setWindowStates), and closes the main window as the compositor's close
// request does. Each step is written to the report file as it is reached;
// only the Wayland test loads it.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGenericPlugin>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

class Driver : public QObject {
  public:
    explicit Driver(const QString& reportPath) : report(reportPath)
    {
        if (!report.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            qFatal("cannot write the report %s", qPrintable(reportPath));
        }
        Note(QStringLiteral("platform ") + QGuiApplication::platformName());
        QTimer::singleShot(0, this, [this] { WaitFor(&Driver::MainWindowShown, &Driver::Type); });
    }

  private:
    using Step = void (Driver::*)();
    using Test = bool (Driver::*)() const;

    static QWidget* Window(const char* name)
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QLatin1String(name)) {
                return window;
            }
        }
        return nullptr;
    }

    static bool Exposed(const char* name)
    {
        const QWidget* window = Window(name);
        return window && window->isVisible() && window->windowHandle() &&
               window->windowHandle()->isExposed();
    }

    bool MainWindowShown() const { return Exposed("Form1"); }
    bool MultiplesWindowShown() const { return Exposed("Form2"); }

    // Polls `test` up to ten seconds, then runs `next`; gives up with a note.
    void WaitFor(Test test, Step next, int triesLeft = 100)
    {
        if ((this->*test)()) {
            (this->*next)();
        } else if (triesLeft == 0) {
            Note("gave up waiting");
        } else {
            QTimer::singleShot(
                100, this, [this, test, next, triesLeft] { WaitFor(test, next, triesLeft - 1); });
        }
    }

    void Note(const QString& line) { report.write((line + QLatin1Char('\n')).toUtf8()); }

    void NoteState(const char* name)
    {
        const QWidget* window = Window(name);
        const QWindow* handle = window->windowHandle();
        // Fixed: the compositor is told that the window cannot be resized.
        Note(QStringLiteral("%1 %2x%3 maximised=%4 fullscreen=%5 fixed=%6")
                 .arg(QLatin1String(name))
                 .arg(window->width())
                 .arg(window->height())
                 .arg(window->isMaximized() ? 1 : 0)
                 .arg(window->isFullScreen() ? 1 : 0)
                 .arg(handle->minimumSize() == handle->maximumSize() ? 1 : 0));
    }

    void Type()
    {
        QWidget* form1 = Window("Form1");
        // No keys: a compositor without a seat has no keyboard to type with
        // (and Qt's input method support trips over the missing seat).
        form1->findChild<QLineEdit*>(QStringLiteral("exp"))->setText(QStringLiteral("1000"));
        form1->findChild<QLineEdit*>(QStringLiteral("lvl"))->setText(QStringLiteral("20"));
        form1->findChild<QPushButton*>(QStringLiteral("calc"))->click();
        Note(QStringLiteral("calculated"));
        AskThen("Form1", Qt::WindowMaximized, &Driver::FullScreenMainWindow);
    }

    void FullScreenMainWindow() { AskThen("Form1", Qt::WindowFullScreen, &Driver::OpenMultiples); }

    // What the title bar's maximise button does, or a full screen that the
    // compositor grants (which reaches the window as the same state); then gives
    // the compositor time to answer (a protocol error would end the program here).
    void AskThen(const char* name, Qt::WindowState state, Step next)
    {
        QWindow* window = Window(name)->windowHandle();
        window->setWindowStates(window->windowStates() ^ state);
        Note(QStringLiteral("asked for state %1 on %2").arg(state).arg(QLatin1String(name)));
        QTimer::singleShot(1500, this, [this, name, next] {
            NoteState(name);
            (this->*next)();
        });
    }

    void OpenMultiples()
    {
        Window("Form1")->findChild<QAction*>(QStringLiteral("mnuMultiple"))->trigger();
        WaitFor(&Driver::MultiplesWindowShown, &Driver::MaximiseMultiples);
    }

    void MaximiseMultiples()
    {
        AskThen("Form2", Qt::WindowMaximized, &Driver::FullScreenMultiples);
    }
    void FullScreenMultiples() { AskThen("Form2", Qt::WindowFullScreen, &Driver::Close); }

    void Close()
    {
        NoteState("Form1");
        Note(QStringLiteral("closing"));
        Window("Form1")->windowHandle()->close(); // as on the compositor's close request
    }

    QFile report;
};

} // namespace

class DriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "driver.json")

  public:
    QObject* create(const QString& key, const QString& parameters) override
    {
        if (key.compare(QLatin1String("halvexdriver"), Qt::CaseInsensitive) != 0) {
            return nullptr;
        }
        return new Driver(parameters);
    }
};

#include "driver.moc"
