/*
 * Writes a window's title and the places of its named controls to a file, for a reader outside the
 * program. An event filter owned by the window sees it shown or resized and schedules a write
 * through a zero timer. Events that come before the timer fires share that one write, which reads
 * the geometry as it is by then.
 */
#include "controlsreport.h"

#include <QEvent>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

namespace gui {

namespace {

class ControlsReport : public QObject {
  public:
    ControlsReport(QWidget& window, QString path)
        : QObject(&window), window_(window), path_(std::move(path)) {
        window.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ &&
            (event->type() == QEvent::Show || event->type() == QEvent::Resize))
            schedule();
        // The event is only watched, so the window still gets it.
        return false;
    }

  private:
    // Once the layout has taken the event in: after what is queued now.
    void schedule() {
        if (pending_)
            return;
        pending_ = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before writing, so that a later event schedules a new report.
            pending_ = false;
            write();
        });
    }
    void write() const {
        QString text = QStringLiteral("title\t") + window_.windowTitle() + u'\n';
        for (const QWidget* w : window_.findChildren<QWidget*>()) {
            // Left out are unnamed widgets, Qt's internal ones, those in child windows such as
            // dialogs, and those hidden within the window.
            if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")) ||
                w->window() != &window_ || !w->isVisibleTo(&window_))
                continue;
            // Nested offsets add up: a control at 5, 3 in a box at 10, 40 is reported at 15, 43.
            const QRect r(w->mapTo(&window_, QPoint(0, 0)), w->size());
            text += QStringLiteral("%1\t%2\t%3\t%4\t%5\n")
                        .arg(w->objectName())
                        .arg(r.x())
                        .arg(r.y())
                        .arg(r.width())
                        .arg(r.height());
        }
        const QByteArray bytes = text.toUtf8();
        QSaveFile file(path_);
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
            file.commit(); // else the file stays as it was: the script waits on
    }

    QWidget& window_;
    const QString path_;
    bool pending_ = false;
};

} // namespace

void reportControlsIfAsked(QWidget& window) {
    const QString path = qEnvironmentVariable("CHEKPRINT_CONTROLS");
    if (!path.isEmpty())
        new ControlsReport(window, path); // the window's child: it goes with the window
}

} // namespace gui
