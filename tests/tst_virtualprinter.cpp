// The window prints over a real serial port to the virtual printer, a separate process.

#include "app/Unit1.h"
#include "app/portbox.h"
#include "app/textbox.h"
#include "defaultjob.h"
#include "print/bytestream.h"
#include "sample/receipt.h"
#include "virtualprinter.h"
#include "waitforjob.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using gui::TextBox;
using gui::TForm1;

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
        const QString port = startVirtualPrinter(printer_, streamFile_);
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
        const QString port =
            startVirtualPrinter(printer_, streamFile_, {QStringLiteral("--silent")});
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

    // Each count in Russian: 1 символ, 2 символа, 5 символов, 14 символов, 21 символ.
    void countsAreSaidInRussian_data() {
        QTest::addColumn<QList<int>>("lengths"); // of the four parts
        QTest::addColumn<QStringList>("said");
        QTest::newRow("1, 2, 5, 14 characters, 32 bytes")
            << QList<int>{1, 2, 5, 14}
            << QStringList{"32 байта", "1 символ ", "2 символа ", "5 символов ", "14 символов "};
        QTest::newRow("21, 22, 111, 121 characters, 285 bytes")
            << QList<int>{21, 22, 111, 121}
            << QStringList{"285 байт ", "21 символ ", "22 символа ", "111 символов ",
                           "121 символ "};
    }
    void countsAreSaidInRussian() {
        QFETCH(QList<int>, lengths);
        QFETCH(QStringList, said);
        const QString port = startVirtualPrinter(printer_, streamFile_);
        TForm1 form;
        form.setPause([](std::chrono::milliseconds) {});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const std::array<TextBox*, 4> memos{form.Memo1, form.Memo2, form.Memo3, form.Memo4};
        for (std::size_t i = 0; i < memos.size(); ++i)
            memos[i]->setText(std::string(std::size_t(lengths[qsizetype(i)]), 'x'));
        form.ComboBox1->setEditText(port);
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QVERIFY(waitForJob(form));
        QVERIFY(form.statusPanel->text().startsWith(QStringLiteral("Чек направлен на печать.")));
        QVERIFY(printer_.state() == QProcess::NotRunning || printer_.waitForFinished(5000));
        const QString shown = QString::fromUtf8(printer_.readAllStandardOutput());
        for (const QString& count : said)
            QVERIFY2(shown.contains(", " + count), qPrintable(count + " in\n" + shown));
    }

    // A stream cut short is told with its length: "после 1 байта", "после 5 байт".
    void aCutStreamIsToldWithItsLength() {
        const QString port = startVirtualPrinter(printer_, streamFile_);
        QFile line(port);
        QVERIFY(line.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        QCOMPARE(line.write("\x03", 1), 1);
        line.close(); // the printer reads the close as the end of the job
        QString shown;
        QDeadlineTimer deadline(5000);
        while (!shown.contains(u'\n') && !deadline.hasExpired()) {
            printer_.waitForReadyRead(100);
            shown += QString::fromUtf8(printer_.readAllStandardOutput());
        }
        QVERIFY2(shown.startsWith(QStringLiteral("ОШИБКА: поток оборвался после 1 байта\n")),
                 qPrintable(shown));
    }

    // A value or an option the printer cannot take is refused (status 2) with its usage, never
    // read as 0 or passed over.
    void refusesWhatItCannotDo_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("--delay of two parts") << QStringList{"--delay", "100,200"};
        QTest::newRow("--delay of four parts") << QStringList{"--delay", "1,2,3,4"};
        QTest::newRow("--delay not a number") << QStringList{"--delay", "soon"};
        QTest::newRow("--echo-first below 0") << QStringList{"--echo-first", "-1"};
        QTest::newRow("--reply-bytes missing") << QStringList{"--reply-bytes"};
        QTest::newRow("--noise not a number") << QStringList{"--noise", "5x"};
        QTest::newRow("--slow not a number") << QStringList{"--slow", "soon"};
        QTest::newRow("--count below 0") << QStringList{"--count", "-1"};
        QTest::newRow("--delay= of two parts") << QStringList{"--delay=100,200"};
        QTest::newRow("--delay taking the next option") << QStringList{"--delay", "--silent"};
        QTest::newRow("--link missing, last") << QStringList{"--silent", "--link"};
        QTest::newRow("--silent=yes, a value for a flag") << QStringList{"--silent=yes"};
        QTest::newRow("--bogus, unknown") << QStringList{"--bogus"};
        QTest::newRow("-x, unknown") << QStringList{"-x"};
        QTest::newRow("--e, a prefix of --echo and --echo-first") << QStringList{"--e"};
        QTest::newRow("a word after the options") << QStringList{"--hex", "printer"};
        QTest::newRow("a word before --help") << QStringList{"printer", "--help"};
    }
    void refusesWhatItCannotDo() {
        QFETCH(QStringList, args);
        printer_.start(QStringLiteral(VIRTUAL_PRINTER), args);
        QVERIFY(printer_.waitForFinished(5000));
        QCOMPARE(printer_.exitCode(), 2);
        QVERIFY(printer_.readAllStandardError().contains("--delay"));
    }

    // A value after the name or after "=", and a name cut to a prefix that is its own.
    void takesAValueEitherWay_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("joined");
        QTest::newRow("--link PATH") << QStringLiteral("--link") << false;
        QTest::newRow("--link=PATH") << QStringLiteral("--link") << true;
        QTest::newRow("--li PATH") << QStringLiteral("--li") << false;
    }
    void takesAValueEitherWay() {
        QFETCH(QString, option);
        QFETCH(bool, joined);
        const QString link = dir_.filePath(QStringLiteral("printer"));
        QFile::remove(link); // the row before left its link (the printer was killed)
        const QStringList args =
            joined ? QStringList{option + u'=' + link} : QStringList{option, link};
        QCOMPARE(startVirtualPrinter(printer_, streamFile_, args), link);
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(QFileInfo(link).symLinkTarget().startsWith(QStringLiteral("/dev/pts/")));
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
    QTemporaryDir dir_;
    QString streamFile_;
    QProcess printer_;
};

QTEST_MAIN(TestVirtualPrinter)
#include "tst_virtualprinter.moc"
