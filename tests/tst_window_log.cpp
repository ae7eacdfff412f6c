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
#include <QTemporaryDir>

using gui::ExchangeLogWindow;
using gui::ExchangeTimeline;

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
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
        QVERIFY(waitForJob(*form_));
        QCOMPARE(form_->statusPanel->text(), status);
    }

    // "Журнал обмена" after "Просмотр": before any job it says there is none; then the last
    // job's log, selectable and copied whole, saved through the dialogs as UTF-8 text.
    void logWindowShowsTheLastJobAndSavesIt() {
        const QList<QAction*> menu = form_->N1->actions();
        QCOMPARE(menu.indexOf(form_->N5), menu.indexOf(form_->N4) + 1);
        QCOMPARE(form_->N5->text(), QStringLiteral("Журнал обмена"));
        form_->N5->trigger();
        ExchangeLogWindow* log = form_->logWindow();
        QVERIFY(log && log->isVisible() && !log->isModal());
        QCOMPARE(log->view->toPlainText(), texts::logNoJobYet());
        QVERIFY(!log->saveButton->isEnabled());

        link_->answers = {};
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
        QVERIFY(waitForJob(*form_));
        const QString text = form_->exchangeLog().text();
        QVERIFY(text.endsWith(
            texts::verdict(services::LinkVerdict(services::LinkVerdict::Kind::NoReply), {}) +
            u'\n'));
        QCOMPARE(log->view->toPlainText(), text);
        QCOMPARE(log->status->text(), "Строка состояния: " + form_->statusPanel->text());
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
        form_->N5->trigger();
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
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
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

    // A late reply stands past the end of its wait, in the colour of a fault; one in time in
    // its own. Here the reply to each block comes 1.5 s after the block, one block at a time.
    void aLateReplyIsMarkedPastItsWait() {
        link_->answers = {};
        link_->arrive = {{1500, QByteArray("\x06")}, {3000, QByteArray("\x06")}};
        link_->drainTakes = std::chrono::milliseconds(300);
        form_->N5->trigger();
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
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
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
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
