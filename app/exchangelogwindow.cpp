/*
 * Follows a log it does not own and shows it as text and as a time line, each refreshed through
 * its own Throttle. showLog() keeps the log's address and either asks both throttles or, for
 * another job or a finished one, runs both at once. The text shown is remembered with its job's
 * number, which decides between appending and replacing, and is also what gets saved. While the
 * window is hidden only the address is updated, and showEvent() catches up from it.
 */
#include "exchangelogwindow.h"

#include "appearance.h"
#include "companion.h"
#include "exchangetimeline.h"

#include "services/files.h"
#include "services/messages.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace gui {

ExchangeLogWindow::Throttle::Throttle(std::chrono::milliseconds interval,
                                      std::function<void()> work)
    : work_(std::move(work)) {
    timer_.setSingleShot(true);
    timer_.setInterval(interval);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
        // The flag is cleared and the timer restarted on each due run, so steady asking gives one
        // run an interval.
        if (!std::exchange(due_, false))
            return; // nothing asked meanwhile: the next ask is done at once
        work_();
        // Started only after the work, so an interval that the work itself sets, as showTimeline()
        // does, already holds for this wait.
        timer_.start();
    });
}

// With 50 ms, asks at 0, 10 and 30 run the work at 0 and once more at 50; at 100 nothing is due
// and the timer rests.
void ExchangeLogWindow::Throttle::ask() {
    if (timer_.isActive()) {
        due_ = true;
        return;
    }
    work_();
    timer_.start();
}

// Leaves the timer stopped, so the next ask() runs at once too.
void ExchangeLogWindow::Throttle::now() {
    drop();
    work_();
}

void ExchangeLogWindow::Throttle::drop() {
    timer_.stop();
    due_ = false;
}

ExchangeLogWindow::ExchangeLogWindow(QWidget* parent, std::function<Dialogs&()> dialogs)
    : QWidget(parent, Qt::Window), dialogs_(std::move(dialogs)),
      textPace_(kTextEvery, [this] { showText(); }),
      timelinePace_(kTimelineEvery, [this] { showTimeline(); }),
      lastFile_(QStringLiteral("журнал обмена.txt")) {
    setObjectName(QStringLiteral("ExchangeLog"));
    makeCompanion(*this);
    setWindowTitle(texts::logWindowTitle());
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("LogStatus"));
    // Characters that look like markup are shown as they are.
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);
    status->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    timeline = new ExchangeTimeline(this);
    view = new QPlainTextEdit(this);
    view->setObjectName(QStringLiteral("LogText"));
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setFont(fixedPitchFont());
    view->setAccessibleName(texts::logWindowTitle());
    saveButton = new QPushButton(texts::logSaveButton(), this);
    saveButton->setObjectName(QStringLiteral("SaveLog"));
    connect(saveButton, &QPushButton::clicked, this, &ExchangeLogWindow::saveClicked);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(saveButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status);
    layout->addWidget(timeline);
    layout->addWidget(view, 1);
    layout->addLayout(buttons);
    resize(720, 520);
    // Needs the view and the button made above; with no log yet it puts the "no job" text and
    // disables saving.
    showText();
}

void ExchangeLogWindow::showLog(const services::ExchangeLog& log) {
    // Set before the visibility test, so that a hidden window has the right log to catch up from.
    log_ = &log;
    if (!isVisible())
        return; // caught up when shown
    // Another job, or this one's end: at once, and the next job's first step at once again.
    if (log.job() != shownJob_ || log.isFinished()) {
        catchUp();
        return;
    }
    textPace_.ask();
    timelinePace_.ask();
}

void ExchangeLogWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    catchUp();
}

void ExchangeLogWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A run still due would otherwise go on working for a closed window.
    textPace_.drop();
    timelinePace_.drop();
}

void ExchangeLogWindow::catchUp() {
    textPace_.now();
    timelinePace_.now();
}

void ExchangeLogWindow::showText() {
    if (!log_ || log_->isEmpty()) {
        view->setPlainText(texts::logNoJobYet());
        // With both reset, the next job's text replaces this message instead of being appended to
        // it.
        shownJob_ = 0;
        shown_.clear();
        saveButton->setEnabled(false);
        return;
    }
    const QString all = log_->text();
    if (log_->job() != shownJob_) {
        view->setPlainText(all);
        shown_ = all;
        shownJob_ = log_->job();
    } else if (all.size() > shown_.size()) {
        // Only what came since: the rest of the text, and any selection in it, stays as it is.
        const QString more = all.sliced(shown_.size());
        // A separate cursor leaves the view's own where it is, and insertText() goes on from the
        // last character, where appendPlainText() would begin a new paragraph.
        QTextCursor end(view->document());
        end.movePosition(QTextCursor::End);
        end.insertText(more);
        shown_ += more;
    }
    saveButton->setEnabled(true);
}

void ExchangeLogWindow::showTimeline() {
    // The time line judges the whole exchange: however long that takes, it takes no more than
    // a fifth of the window's time while the job runs.
    QElapsedTimer took;
    took.start();
    timeline->showLog(log_ ? *log_ : services::ExchangeLog());
    emit timelineShown();
    const auto cost = std::chrono::milliseconds(took.elapsed());
    // A run of 60 ms gives a wait of 240, so 60 of every 300 ms; one of 10 ms keeps the usual 100.
    timelinePace_.setInterval(std::max(kTimelineEvery, 4 * cost));
}

void ExchangeLogWindow::showStatus(const QString& text) {
    status->setText(texts::logStatusLine(text));
}

void ExchangeLogWindow::saveClicked() {
    const auto name =
        dialogs_().saveFileName(this, texts::saveLogCaption(), lastFile_, texts::logFileFilter());
    // No name chosen: the name offered next time stays as it was.
    if (!name)
        return;
    lastFile_ = *name;
    // The log may have grown since the last paced refresh, and shown_ is what is written below.
    textPace_.now(); // the log as it stands
    if (const auto error = services::writeWholeFile(*name, shown_.toStdString()))
        dialogs_().showError(this, texts::logWindowTitle(), texts::logSaveFailed(*name, *error));
}

} // namespace gui
