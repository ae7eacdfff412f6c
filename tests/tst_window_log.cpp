// What the printer's replies said: the status after the job, and the exchange log's window
// with its text, its saving and its time line.

#include "filehelpers.h"
#include "heldpause.h"
#include "waitforjob.h"
#include "windowtest.h"

#include "app/appearance.h"
#include "app/exchangelogwindow.h"
#include "app/exchangetimeline.h"
#include "services/exchangelog.h"
#include "services/messages.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

using gui::ExchangeLogWindow;
using gui::ExchangeTimeline;

namespace {

// A byte that came at `ms` since the open, as the job tells it.
print::JobEvent arrived(int ms) {
    print::JobEvent e(print::JobEvent::Kind::Arrived);
    e.at = std::chrono::milliseconds(ms);
    e.bytes.assign(1, static_cast<char>(ms * 37));
    return e;
}

QString accessibleDescription(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Description);
}

} // namespace

class TestWindowLog : public WindowTest {
    Q_OBJECT
  private slots:
    // After a job where a part had no reply, or an echo came, the status says so behind the
    // fixed sentence, which stays first.
    void statusTellsWhatTheRepliesSaid_data() {
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<bool>("echoes");
        QTest::addColumn<int>("failWriteAfter");
        QTest::addColumn<QString>("status");
        const QString sent = QStringLiteral("Чек направлен на печать.");
        QTest::newRow("every part answered")
            << QList<bool>{true, true, true} << false << -1 << sent;
        QTest::newRow("no reply") << QList<bool>{} << false << -1
                                  << sent + " Принтер не ответил: см. «Журнал обмена».";
        QTest::newRow("no reply to part 2")
            << QList<bool>{true, false, true} << false << -1
            << sent + " Принтер не ответил на 2 часть: см. «Журнал обмена».";
        QTest::newRow("an echo") << QList<bool>{} << true << -1
                                 << sent + " Вместо ответов пришло эхо: см. «Журнал обмена».";
        QTest::newRow("the line lost, no reply")
            << QList<bool>{} << false << 30
            << "Сбой передачи на СОМ порт (2 часть), чек не напечатан. Устройство /dev/ttyS0 "
               "отключилось: проверьте кабель и питание принтера.";
    }
    void statusTellsWhatTheRepliesSaid() {
        QFETCH(QList<bool>, answers);
        QFETCH(bool, echoes);
        QFETCH(int, failWriteAfter);
        QFETCH(QString, status);
        link_->answers = answers;
        link_->echoes = echoes;
        link_->failWriteAfter = failWriteAfter;
        QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(waitForJob(*form_));
        QCOMPARE(control<QLabel>("StatusPanel")->text(), status);
    }

    // "Журнал обмена" after "Просмотр": before any job it says there is none; then the last
    // job's log, selectable and copied whole, saved through the dialogs as UTF-8 text.
    void logWindowShowsTheLastJobAndSavesIt() {
        const QList<QAction*> menu = control<QMenu>("N1")->actions();
        QCOMPARE(menu.indexOf(control<QAction>("N5")), menu.indexOf(control<QAction>("N4")) + 1);
        QCOMPARE(control<QAction>("N5")->text(), QStringLiteral("Журнал обмена"));
        control<QAction>("N5")->trigger();
        ExchangeLogWindow* log = form_->logWindow();
        QVERIFY(log && log->isVisible() && !log->isModal());
        QCOMPARE(log->view->toPlainText(), texts::logNoJobYet());
        QVERIFY(!log->saveButton->isEnabled());

        link_->answers = {};
        QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(waitForJob(*form_));
        const QString text = form_->exchangeLog().text();
        QVERIFY(text.endsWith(
            texts::verdict(services::LinkVerdict(services::LinkVerdict::Kind::NoReply), {}) +
            u'\n'));
        QCOMPARE(log->view->toPlainText(), text);
        QCOMPARE(log->status->text(),
                 "Строка состояния: " + control<QLabel>("StatusPanel")->text());
        log->view->selectAll();
        log->view->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), text);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("журнал.txt"));
        const QString missing = dir.filePath(QStringLiteral("нет/журнал.txt"));
        dialogs_.nextFileNames = {path, missing};
        QVERIFY(log->saveButton->isEnabled());
        QTest::mouseClick(log->saveButton, Qt::LeftButton);
        QCOMPARE(QString::fromUtf8(readFile(path)), text);
        QTest::mouseClick(log->saveButton, Qt::LeftButton);
        QCOMPARE(dialogs_.errors,
                 QStringList{"Журнал обмена|Не удалось сохранить журнал обмена в файл «" + missing +
                             "»: нет такого файла или папки."});
    }

    // Above the log's text the time line follows the job as it goes, and a screen reader hears
    // what it says: so far during the job, the verdict once it is over.
    void theTimeLineFollowsTheJobAndTellsTheVerdict() {
        control<QAction>("N5")->trigger();
        ExchangeLogWindow* log = form_->logWindow();
        ExchangeTimeline* timeline = log->timeline;
        QVERIFY(timeline->isVisible());
        QVERIFY(timeline->geometry().bottom() < log->view->geometry().top());
        QCOMPARE(timeline->summary(), texts::timelineNoJob());
        const auto described = [timeline](QAccessible::Text what) {
            return QAccessible::queryAccessibleInterface(timeline)->text(what);
        };
        QCOMPARE(described(QAccessible::Name), QStringLiteral("Ход обмена с принтером"));
        link_->answers = {true, false, true};
        HeldPause held(2);
        form_->setPause(held.pause());
        QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(held.reached());
        QTRY_VERIFY2(timeline->summary().contains(QStringLiteral("1 часть — ответ через")) &&
                         timeline->summary().contains(QStringLiteral("2 часть — ждёт ответа")),
                     qPrintable(timeline->summary()));
        QCOMPARE(described(QAccessible::Description), timeline->summary());
        held.letGo();
        QVERIFY(waitForJob(*form_));
        QVERIFY2(timeline->summary().startsWith(QStringLiteral("Принтер не ответил на 2 часть. ")),
                 qPrintable(timeline->summary()));
        QCOMPARE(described(QAccessible::Description), form_->exchangeLog().verdictLine());
        QVERIFY(described(QAccessible::Description).contains(QStringLiteral("не ответил")));
    }

    // A far end that talks all the while, a byte every millisecond of the job: the log window
    // ends with the whole log, its verdict last, and the time line drawn from the end; a line
    // selected during the job stays selected as the rest comes in.
    void aFloodOfArrivalsEndsWithTheWholeLog() {
        constexpr int kJobMs = 900; // the pauses of the default sample, which move the link's clock
        for (int ms = 1; ms <= kJobMs; ++ms)
            link_->arrive.append({ms, QByteArray(1, static_cast<char>(ms * 37))});
        control<QAction>("N5")->trigger();
        ExchangeLogWindow* log = form_->logWindow();
        QVERIFY(QTest::qWaitForWindowExposed(log));
        HeldPause held(2);
        const print::Pause moving = link_->pause();
        const print::Pause holding = held.pause();
        form_->setPause([moving, holding](std::chrono::milliseconds ms) {
            moving(ms);
            holding(ms);
        });
        QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(held.reached());
        QTRY_VERIFY(log->view->toPlainText().count(QStringLiteral(" ← ")) >= 100);
        QTextCursor heading(log->view->document());
        heading.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        log->view->setTextCursor(heading);
        const QString selected = heading.selectedText();
        QCOMPARE(selected, form_->exchangeLog().heading().section(u'\n', 0, 0));
        held.letGo();
        QVERIFY(waitForJob(*form_));

        const services::ExchangeLog& done = form_->exchangeLog();
        QVERIFY(done.exchange().incoming.size() >= kJobMs);
        QVERIFY(done.text().endsWith(done.verdictLine() + u'\n'));
        QCOMPARE(log->view->toPlainText(), done.text());
        QCOMPARE(log->log(), done.text());
        QCOMPARE(accessibleDescription(log->timeline), done.verdictLine());
        QCOMPARE(log->view->textCursor().selectedText(), selected);
    }

    // However many steps come at once, the window takes them in together: the text grows by
    // what came, in one or two goes, and the time line is drawn once or twice a burst; the
    // job's end at once. Closed, the window does nothing, and catches up when shown again.
    void aBurstOfStepsIsTakenInTogether() {
        control<QAction>("N5")->trigger();
        ExchangeLogWindow* window = form_->logWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QSignalSpy drawn(window, &ExchangeLogWindow::timelineShown);
        QSignalSpy grown(window->view->document(), &QTextDocument::contentsChange);
        services::ExchangeLog log(QStringLiteral("COM1"), QDateTime::currentDateTime());
        log.add(print::JobEvent(print::JobEvent::Kind::Open));
        window->showLog(log);
        QCOMPARE(window->view->toPlainText(), log.text()); // another job: at once
        QCOMPARE(drawn.count(), 1);

        int ms = 0;
        const auto burst = [&] {
            for (const int end = ms + 500; ms < end;) {
                log.add(arrived(++ms));
                window->showLog(log);
            }
        };
        for (int round = 0; round < 3; ++round) {
            drawn.clear();
            grown.clear();
            burst();
            // At once only where the window had been quiet, then the rest in one more go.
            const qsizetype leading = drawn.count();
            QVERIFY(leading <= 1);
            QTRY_COMPARE(drawn.count(), leading + 1);
            QTRY_COMPARE(window->view->toPlainText(), log.text());
            QVERIFY2(grown.count() <= 2, qPrintable(QString::number(grown.count())));
        }

        window->hide();
        drawn.clear();
        grown.clear();
        burst();
        QCOMPARE(drawn.count(), 0);
        QCOMPARE(grown.count(), 0);
        window->show();
        QCOMPARE(window->view->toPlainText(), log.text());
        QCOMPARE(drawn.count(), 1);

        burst();
        drawn.clear();
        log.finish(print::PrintOutcome{}, QStringLiteral("Чек направлен на печать."));
        window->showLog(log);
        QCOMPARE(window->view->toPlainText(), log.text()); // the end: at once
        QCOMPARE(drawn.count(), 1);
        QCOMPARE(accessibleDescription(window->timeline), log.verdictLine());
    }

    // A late reply stands past the end of its wait, in the colour of a fault; one in time in
    // its own. Here the reply to each block comes 1.5 s after the block, one block at a time.
    void aLateReplyIsMarkedPastItsWait() {
        link_->answers = {};
        link_->arrive = {{1500, QByteArray("\x06")}, {3000, QByteArray("\x06")}};
        link_->drainTakes = std::chrono::milliseconds(300);
        control<QAction>("N5")->trigger();
        QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(waitForJob(*form_));
        ExchangeTimeline* timeline = form_->logWindow()->timeline;
        const services::Exchange& exchange = form_->exchangeLog().exchange();
        QCOMPARE(int(exchange.incoming.size()), 2);
        const QImage drawn = timeline->grab().toImage();
        const auto column = [&](int x) {
            QList<QRgb> colours;
            for (int y = 0; y < drawn.height(); ++y)
                colours << drawn.pixel(x, y);
            return colours;
        };
        const QRgb late = timeline->colourOf(services::LinkVerdict::Role::LateReply).rgb();
        const int mark = timeline->xOf(exchange.incoming[0].at);
        QVERIFY(mark > timeline->xOf(exchange.wait(1)->end));
        QVERIFY(column(mark).contains(late));
        QVERIFY(!column(timeline->xOf(exchange.wait(1)->end) - 3).contains(late));
        QVERIFY2(timeline->summary().contains(QStringLiteral("с опозданием")),
                 qPrintable(timeline->summary()));
    }

    // Drawn readably under light and dark themes, and one whose own colours are too close:
    // text and every span and mark at least 4.5:1 against the background they are drawn on.
    void theTimeLineIsReadableUnderEachTheme_data() {
        QTest::addColumn<QColor>("base");
        QTest::addColumn<QColor>("text");
        QTest::newRow("light") << QColor(Qt::white) << QColor(Qt::black);
        QTest::newRow("dark") << QColor(0x1e, 0x1e, 0x1e) << QColor(0xe0, 0xe0, 0xe0);
        QTest::newRow("grey on grey") << QColor(0x80, 0x80, 0x80) << QColor(0xa0, 0xa0, 0xa0);
    }
    void theTimeLineIsReadableUnderEachTheme() {
        QFETCH(QColor, base);
        QFETCH(QColor, text);
        link_->echoes = true;
        QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(waitForJob(*form_));
        ExchangeTimeline timeline;
        QPalette palette = timeline.palette();
        palette.setColor(QPalette::Base, base);
        palette.setColor(QPalette::Text, text);
        timeline.setPalette(palette);
        timeline.showLog(form_->exchangeLog());
        timeline.resize(600, timeline.heightForWidth(600));
        const ExchangeTimeline::Colours c = timeline.colours();
        QCOMPARE(c.background, base);
        for (const QColor& drawn :
             {c.text, c.block, c.pause, c.wait, c.reply, c.late, c.extra, c.echo})
            QVERIFY2(gui::contrastRatio(drawn, c.background) >= gui::kReadableContrast,
                     qPrintable(drawn.name() + " on " + c.background.name()));
        const QImage image = timeline.grab().toImage();
        QCOMPARE(QColor(image.pixel(1, 1)), base);
        // The summary's letters are in the text colour (the cores of their strokes).
        const auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                       std::abs(a.blue() - b.blue()) <
                   24;
        };
        bool lettered = false;
        for (int y = image.height() / 2; y < image.height() && !lettered; ++y) {
            for (int x = 0; x < image.width() && !lettered; ++x)
                lettered = near(image.pixel(x, y), c.text);
        }
        QVERIFY(lettered);
    }
};

QTEST_MAIN(TestWindowLog)
#include "tst_window_log.moc"
