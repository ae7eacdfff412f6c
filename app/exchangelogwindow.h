#pragma once

#include "dialogs.h"

#include "services/exchangelog.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace gui {

class ExchangeTimeline;

// The exchange log of the last job, beside the main window and not modal: its text can be
// selected and copied, and saved to a text file. The status panel's text stands above it
// whole, where the panel cuts it, and the job's time line between the two.
class ExchangeLogWindow : public QWidget {
    Q_OBJECT
  public:
    // `dialogs` is asked at each save, so the window always uses the main window's own.
    ExchangeLogWindow(QWidget* parent, std::function<Dialogs&()> dialogs);

    // The log so far; empty: no job yet. Lines added to the one shown are appended, so a
    // selection made during a job stays.
    void showLog(const QString& log);
    // The same, and the time line drawn from it.
    void showLog(const services::ExchangeLog& log);
    void showStatus(const QString& status);
    QString log() const { return log_; }

    QLabel* status;
    ExchangeTimeline* timeline;
    QPlainTextEdit* view;
    QPushButton* saveButton;

  private:
    void saveClicked();

    std::function<Dialogs&()> dialogs_;
    QString log_;
    QString lastFile_;
};

} // namespace gui
