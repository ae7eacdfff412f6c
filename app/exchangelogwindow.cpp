#include "exchangelogwindow.h"

#include "companion.h"
#include "exchangetimeline.h"

#include "services/files.h"
#include "services/messages.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace gui {

ExchangeLogWindow::ExchangeLogWindow(QWidget* parent, std::function<Dialogs&()> dialogs)
    : QWidget(parent, Qt::Window), dialogs_(std::move(dialogs)),
      lastFile_(QStringLiteral("журнал обмена.txt")) {
    setObjectName(QStringLiteral("ExchangeLog"));
    setWindowTitle(texts::logWindowTitle());
    makeCompanion(*this);
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("LogStatus"));
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);
    status->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    timeline = new ExchangeTimeline(this);
    view = new QPlainTextEdit(this);
    view->setObjectName(QStringLiteral("LogText"));
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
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
    showLog(QString());
}

void ExchangeLogWindow::showLog(const QString& log) {
    saveButton->setEnabled(!log.isEmpty());
    if (!log_.isEmpty() && log.startsWith(log_)) {
        QTextCursor end(view->document());
        end.movePosition(QTextCursor::End);
        end.insertText(log.mid(log_.size()));
    } else {
        view->setPlainText(log.isEmpty() ? texts::logNoJobYet() : log);
    }
    log_ = log;
}

void ExchangeLogWindow::showLog(const services::ExchangeLog& log) {
    timeline->showLog(log);
    showLog(log.text());
}

void ExchangeLogWindow::showStatus(const QString& text) {
    status->setText(texts::logStatusLine(text));
}

void ExchangeLogWindow::saveClicked() {
    const auto name =
        dialogs_().saveFileName(this, texts::saveLogCaption(), lastFile_, texts::logFileFilter());
    if (!name)
        return;
    lastFile_ = *name;
    if (const auto error = services::writeWholeFile(*name, log_.toStdString()))
        dialogs_().showError(this, texts::logWindowTitle(), texts::logSaveFailed(*name, *error));
}

} // namespace gui
