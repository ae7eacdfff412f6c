// The window prints over a real serial port to the virtual printer, a separate process.

#include "app/Unit1.h"
#include "app/portbox.h"
#include "defaultjob.h"
#include "print/bytestream.h"
#include "sample/receipt.h"
#include "waitforjob.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

class TestVirtualPrinter : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        QVERIFY(dir_.isValid());
        streamFile_ = dir_.filePath(QStringLiteral("stream.bin"));
    }
    void cleanup() {
        printer_.kill();
        printer_.waitForFinished(2000);
    }

    void windowDeliversTheDefaultSample() {
        const QString port = startPrinter({});
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.ComboBox1->setEditText(port);
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QVERIFY(waitForJob(form));
        QCOMPARE(form.statusPanel->text(), QStringLiteral("Чек направлен на печать."));

        // The job ends by taking pending events, which may already have seen the printer leave:
        // waitForFinished() is false for a process that has finished.
        QVERIFY(printer_.state() == QProcess::NotRunning || printer_.waitForFinished(5000));
        QCOMPARE(printer_.exitCode(), 0);
        QFile stream(streamFile_);
        QVERIFY(stream.open(QIODevice::ReadOnly));
        QCOMPARE(stream.readAll(),
                 QByteArray::fromStdString(print::encodeJob(4, defaultPrintParts())));
        const QString shown = QString::fromUtf8(printer_.readAllStandardOutput());
        QVERIFY2(shown.contains(QStringLiteral("В|   ООО \"ОБРАЗЕЦ\"")), qPrintable(shown));
        QVERIFY(shown.contains(QStringLiteral("     СПАСИБО")));
    }

    void silentPrinterMakesEveryWaitRunOut() {
        const QString port = startPrinter({QStringLiteral("--silent")});
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.ComboBox1->setEditText(port);
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QVERIFY(waitForJob(form));
        const qint64 ms = timer.elapsed();
        // The receipt went out; that no part had a reply follows the fixed sentence.
        QVERIFY2(form.statusPanel->text() == QStringLiteral("Чек направлен на печать. Принтер "
                                                            "не ответил: см. «Журнал обмена»."),
                 qPrintable(form.statusPanel->text() + " / " + printer_.readAllStandardOutput()));
        // 900 ms of pauses for 6 lines, then three waits of 1000 ms.
        QVERIFY2(ms >= 3900 && ms < 8000, qPrintable(QString::number(ms)));
        QVERIFY(printer_.state() == QProcess::NotRunning || printer_.waitForFinished(5000));
        QCOMPARE(printer_.exitCode(), 0);
    }

    void linkNeverReplacesAFile() {
        // A path mistyped for --link names a file of the operator's: it stays as it was.
        const QString path = dir_.filePath(QStringLiteral("notes.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
        file.close();
        printer_.start(QStringLiteral(VIRTUAL_PRINTER), {QStringLiteral("--link"), path});
        QVERIFY(printer_.waitForFinished(5000));
        QCOMPARE(printer_.exitCode(), 1);
        QVERIFY(!QFileInfo(path).isSymLink());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep"));
    }

  private:
    // Starts the printer and returns the port it waits on.
    QString startPrinter(QStringList args) {
        args << QStringLiteral("--count") << QStringLiteral("1") << QStringLiteral("--stream")
             << streamFile_;
        printer_.start(QStringLiteral(VIRTUAL_PRINTER), args);
        if (!printer_.waitForStarted(5000))
            return {};
        QElapsedTimer timer;
        timer.start();
        while (!printer_.canReadLine() && timer.elapsed() < 5000)
            printer_.waitForReadyRead(100);
        const QString line = QString::fromUtf8(printer_.readLine()).trimmed();
        const QString port = line.section(QStringLiteral(": "), 1);
        return port;
    }

    QTemporaryDir dir_;
    QString streamFile_;
    QProcess printer_;
};

QTEST_MAIN(TestVirtualPrinter)
#include "tst_virtualprinter.moc"
