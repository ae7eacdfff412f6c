// The window beside the command line: a file given at start loads as "Загрузить" would load
// it, and "--print" sends and pauses as "Печать" does.

#include "clirun.h"
#include "filehelpers.h"
#include "windowtest.h"

#include "cli/cli.h"
#include "sample/chekfile.h"
#include "sample/receipt.h"

#include <QTemporaryDir>

using gui::TForm1;

class TestWindowCli : public WindowTest {
    Q_OBJECT
  private slots:
    // "chekprint FILE" loads FILE into the window as "Загрузить" would; a bad file is
    // reported and the sample stays.
    void aFileGivenAtStartLoadsIntoTheWindow() {
        QTemporaryDir dir;
        const QString other = dir.filePath(QStringLiteral("other.chek"));
        const QString bad = dir.filePath(QStringLiteral("bad.chek"));
        writeFile(other,
                  bytes(sample::writeChek(
                      {cp("ИТОГ 1\r\nб Б ё Ё\r\n"), "x\r\n", {}, "ABCDEFGHIJKLMNOPQRSTUV\r\n"})));
        writeFile(bad, "abc\r\n");
        form_->loadFile(other);
        QCOMPARE(control<gui::TextBox>("Memo4")->text(), std::string("ABCDEFGHIJKLMNOPQRSTUV\r\n"));
        QCOMPARE(control<QLabel>("StatusPanel")->text(), QStringLiteral("Чек готов к печати."));
        QCOMPARE(form_->openDialogState().fileName, other); // the open dialog starts there next
        form_->loadFile(bad);
        QCOMPARE(dialogs_.errors,
                 QStringList{TForm1::title() + "|'abc' is not a valid integer value."});
        QCOMPARE(control<gui::TextBox>("Memo4")->text(), std::string("ABCDEFGHIJKLMNOPQRSTUV\r\n"));
        // A name in Windows-1251, as a stick brings it, from argv as main() passes it.
        const RawFile named(QFile::encodeName(dir.path()) + "/obr\xe0zec.chek",
                            bytes(sample::writeChek(sample::defaultSample())));
        QVERIFY(named.made);
        const char* argv[] = {"chekprint", named.path.constData()};
        form_->loadFile(cli::windowFile(cli::arguments(2, argv).mid(1)));
        QCOMPARE(dialogs_.errors.size(), 1);
        QCOMPARE(control<gui::TextBox>("Memo4")->text(), sample::defaultSample()[3]);
    }

    // For lines longer than the boxes, "--print" sends and pauses as "Печать" in the window
    // with the same file: 150 ms for every line the part's box shows.
    void printPacesAsTheWindow() {
        const sample::PartTexts parts{
            std::string(240, 'W') + "\r\n", // 12 lines of part 1's 20 characters
            sample::utf8ToCp1251("ОТД1" + std::string(30, ' ') + "*400.00\r\nИТОГ\t\t\t*13400\r\n"),
            cp("ИТОГ   *13400.00ИТОГ   *13400.00ИТОГ   *13400.00\r\n"),
            std::string(60, 'x') + "\xAD" + std::string(40, 'y') + "\r\n"};
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long-lines.chek"));
        writeFile(path, bytes(sample::writeChek(parts)));
        form_->loadFile(path);
        QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(control<QLabel>("StatusPanel")->text(),
                                  QStringLiteral("Чек направлен на печать."), 5000);

        FakeLink link;
        QCOMPARE(runCli({"--print", path}, link).status, 0);
        QCOMPARE(link.log, link_->log);
        QCOMPARE(link.log.filter(QStringLiteral("pause")).first(), QStringLiteral("pause 1800"));
    }
};

QTEST_MAIN(TestWindowCli)
#include "tst_window_cli.moc"
