// A Qt generic plugin that ends the process right after its first top-level
// window has been painted, writing the moment (steady clock, nanoseconds) to
// the file named after the key:
//   QT_PLUGIN_PATH=<dir with generic/> QT_QPA_GENERIC_PLUGINS=halvexfirstpaint:/tmp/t
// Only the start-up benchmark loads it; the program knows nothing of it.
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QGenericPlugin>
#include <QWidget>

#include <chrono>
#include <unistd.h>

namespace {

class FirstPaintWatcher : public QObject {
  public:
    explicit FirstPaintWatcher(const QString& outPath) : outPath(outPath) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!seen && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            seen = true;
            // Queued: runs once the paint of the whole window and its flush
            // to the screen have returned to the event loop.
            QMetaObject::invokeMethod(this, &FirstPaintWatcher::RecordAndExit,
                                      Qt::QueuedConnection);
        }
        return false;
    }

  private:
    void RecordAndExit()
    {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        const qint64 ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
        QFile out(outPath);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            out.write(QByteArray::number(ns));
            out.close();
        }
        // At once, like a crash: no close handler and no state file.
        ::_exit(0);
    }

    QString outPath;
    bool seen = false;
};

} // namespace

class FirstPaintPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "firstpaint.json")

  public:
    QObject* create(const QString& key, const QString& parameters) override
    {
        if (key.compare(QLatin1String("halvexfirstpaint"), Qt::CaseInsensitive) != 0) {
            return nullptr;
        }
        auto* watcher = new FirstPaintWatcher(parameters);
        QCoreApplication::instance()->installEventFilter(watcher);
        return watcher;
    }
};

#include "firstpaint.moc"
