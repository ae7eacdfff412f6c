#pragma once

#include "dialogs.h"

#include "services/exchangelog.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace gui {

class ExchangeTimeline;

// The exchange log of the last job, beside the main window and not modal: its text can be
// selected and copied, and saved to a text file. The status panel's text stands above it
// whole, where the panel cuts it, and the job's time line between the two.
//
// It keeps pace with any line: a job's events come as fast as the line brings bytes, and the
// window takes in what came at most every kTextEvery and draws the time line (which judges the
// whole exchange) at most every kTimelineEvery, or seldomer where that takes long; the first
// event after a quiet spell at once, the job's end at once. Closed, it does nothing for the log
// and catches up when it is shown again.
class ExchangeLogWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kTextEvery{50};
    static constexpr std::chrono::milliseconds kTimelineEvery{100};

    // `dialogs` is asked at each save, so the window always uses the main window's own.
    ExchangeLogWindow(QWidget* parent, std::function<Dialogs&()> dialogs);

    // Follows `log`, as it stands and as it grows, until it is given another; `log` must stay
    // until then or until the window goes. Empty: no job yet. The lines added to the job shown
    // are appended, so a selection made during a job stays.
    void showLog(const services::ExchangeLog& log);
    void showStatus(const QString& status);
    // The text shown.
    QString log() const { return shown_; }

    QLabel* status;
    ExchangeTimeline* timeline;
    QPlainTextEdit* view;
    QPushButton* saveButton;

  signals:
    // The time line was handed the log (it is drawn from it at the next paint).
    void timelineShown();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    // Does `work` at once, then no more than once every `interval` while it is asked again.
    class Throttle {
      public:
        Throttle(std::chrono::milliseconds interval, std::function<void()> work);
        void ask();
        void now(); // at once, and nothing due any more
        void drop();
        void setInterval(std::chrono::milliseconds interval) { timer_.setInterval(interval); }

      private:
        QTimer timer_;
        bool due_ = false;
        std::function<void()> work_;
    };

    void catchUp(); // all there is, at once
    void showText();
    void showTimeline();
    void saveClicked();

    std::function<Dialogs&()> dialogs_;
    const services::ExchangeLog* log_ = nullptr; // followed
    std::uint64_t shownJob_ = 0;                 // whose text is shown; 0: none
    QString shown_;
    Throttle textPace_;
    Throttle timelinePace_;
    QString lastFile_;
};

} // namespace gui
