// "Загрузить" and "Сохранить": the sample through the file dialogs and back, every byte of it;
// what is refused, with the reason, and what stays as it was then.

#include "filehelpers.h"
#include "obstacles.h"
#include "waitforjob.h"
#include "windowtest.h"

#include "app/dialogs.h"
#include "app/exchangelogwindow.h"
#include "app/preview.h"
#include "sample/chekfile.h"
#include "sample/receipt.h"
#include "services/files.h"
#include "services/messages.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using gui::TextBox;
using gui::TForm1;

namespace {

// The caption of the next modal file dialog that opens, which is then cancelled.
class FileDialogCaption : public QObject {
  public:
    // A modal dialog holds the test inside its own event loop, so the caption has to be read from
    // within that loop. The timer keeps firing there. Create the object before the command that
    // opens the dialog, or nothing would ever close it.
    FileDialogCaption() {
        connect(&poll_, &QTimer::timeout, this, [this] {
            // The cast gives null while no modal widget is open or when it is something else, such
            // as a message box; the timer then simply tries again after 10 ms.
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                caption = dialog->windowTitle();
                // Ends the dialog's event loop as a cancel does, so the command returns and the
                // test goes on.
                dialog->reject();
            }
        });
        poll_.start(10);
    }
    // Stays empty if no file dialog was seen, so a command that opens none fails the comparison
    // with its caption.
    QString caption;

  private:
    QTimer poll_;
};

} // namespace

// Most tests here script the dialogs: nextFileNames holds the answer for each dialog to come, with
// nullopt for a cancel, and errors collects each box as "title|text". Every answer must be queued
// before the command is triggered.
class TestWindowFiles : public WindowTest {
    Q_OBJECT
  private slots:
    void saveAndLoadTheDefaultSample() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sample.chek"));
        dialogs_.nextFileNames = {path, path};
        control<QAction>("N3")->trigger();
        QCOMPARE(readFile(path), bytes(sample::writeChek(sample::defaultSample())));
        QVERIFY(dialogs_.errors.isEmpty());

        // Changed between saving and loading, so that a load which touched the font choice would
        // show below.
        control<QRadioButton>("RadioButton2")->setChecked(true);
        // Overwrites each part, so the comparison after the load cannot pass on text that was
        // simply left there.
        for (TextBox* m : memos())
            m->setText("changed");
        control<QAction>("N2")->trigger();
        for (int i = 0; i < 4; ++i)
            QCOMPARE(bytes(memos()[i]->text()), bytes(sample::defaultSample()[i]));
        // The counters show the length of each part in bytes, line breaks included.
        QCOMPARE(counters(), (QStringList{"17", "72", "18", "96"}));
        QCOMPARE(control<QLabel>("StatusPanel")->text(), QStringLiteral("Чек готов к печати."));
        QVERIFY(
            control<QRadioButton>("RadioButton2")->isChecked()); // font choices are not in the file
        // Every caret stands behind the last line: the check passes as it is.
        QTest::mouseClick(control<QPushButton>("Button5"), Qt::LeftButton);
        QCOMPARE(colors(), (QList<QColor>{kLime, kLime, kLime, kLime}));
        QCOMPARE(control<QLabel>("StatusPanel")->text(), QStringLiteral("Чек готов к печати."));
    }

    // Sends each byte value that can stand inside a line, NUL included, through a box, the file
    // and back. CR and LF are left out of the line because they would be read as breaks.
    void everyByteSurvivesASaveAndALoadThroughTheWindow() {
        std::string line;
        for (int b = 0; b < 256; ++b) {
            if (b != '\r' && b != '\n')
                line += static_cast<char>(b);
        }
        // The line has 254 bytes and its break 2, so the text has 512, which is also the number
        // the counter must show after the load.
        const std::string text = line + "\r\n" + line + "\r\n";
        control<gui::TextBox>("Memo3")->setText(text);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("all.chek"));
        dialogs_.nextFileNames = {path, path};
        control<QAction>("N3")->trigger();
        // Emptied so that the comparison sees what the file brought and not the text set above.
        control<gui::TextBox>("Memo3")->setText("");
        control<QAction>("N2")->trigger();
        QVERIFY(dialogs_.errors.isEmpty());
        QCOMPARE(bytes(control<gui::TextBox>("Memo3")->text()), bytes(text));
        QCOMPARE(control<QLabel>("Label9")->text(), QString::number(text.size()));
    }

    // A bare name starts in the folder the dialogs keep (the documents folder at first), never
    // in the one the program was started in; a whole path starts in its own folder.
    void aFileDialogStartsInTheKeptFolder() {
        QTemporaryDir kept;
        QTemporaryDir own;
        const QString there = own.filePath(QStringLiteral("образец.chek"));
        // The kept folder is passed in both cases, but only the bare name may use it. The file
        // named by the whole path need not exist; its folder decides.
        for (const auto& [name, folder] :
             {std::pair{QStringLiteral("*.chek"), kept.path()}, std::pair{there, own.path()}}) {
            const auto dialog = makeFileDialog(form_.get(), texts::loadSampleCaption(), name,
                                               form_->openDialogState().filter,
                                               QFileDialog::AcceptOpen, kept.path());
            // Both sides are made canonical because the temporary folder may itself be reached
            // through a link, which would make equal folders differ as text.
            QCOMPARE(QFileInfo(dialog->directory().absolutePath()).canonicalFilePath(),
                     QFileInfo(folder).canonicalFilePath());
        }
        QVERIFY(QFileInfo(gui::documentsFolder()).isDir());
    }

    // Qt's own file dialog says "Folder", "2 байты", "1,50 KiB" and the date in the system's
    // locale; every column is Russian.
    void fileDialogColumnsAreRussian() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("папка")));
        // The sizes 1, 2 and 5 call for different Russian number forms: 1 байт, 2 байта, 5 байт.
        // 1536 is 1.5 times 1024 and checks the unit and the decimal comma.
        const std::pair<const char*, int> files[] = {
            {"one.chek", 1}, {"two.chek", 2}, {"five.chek", 5}, {"big.chek", 1536}};
        for (const auto& [name, size] : files) {
            QFile f(dir.filePath(QString::fromUtf8(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(size, 'x'));
        }
        const auto dialog = makeFileDialog(
            form_.get(), texts::loadSampleCaption(), dir.filePath(QStringLiteral("one.chek")),
            form_->openDialogState().filter, QFileDialog::AcceptOpen);
        // Shown without exec(), so the test keeps control and can read the columns while the
        // dialog is open.
        dialog->show();
        // "treeView" is the object name inside Qt's own dialog; a native dialog would have no such
        // child.
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        QVERIFY(view);
        // Reads through the view's model and root, that is, the text the operator sees and not the
        // values behind it.
        const auto cell = [&](int row, int column) {
            return view->model()
                ->index(row, column, view->rootIndex())
                .data(Qt::DisplayRole)
                .toString();
        };
        // The file model fills in the background, so the test waits for the four files and the
        // folder before it reads a row.
        QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(view->rootIndex()), 5, 5000);
        const QLocale russian(QLocale::Russian, QLocale::Russia);
        QStringList rows; // name, size, and a folder's type (a file's is its MIME comment)
        for (int row = 0; row < 5; ++row) {
            // The name in the row leads back to the file on disk, so the date can be compared
            // whatever order the view uses.
            const QFileInfo info(QDir(dir.path()).filePath(cell(row, 0)));
            rows << cell(row, 0) + u'|' + cell(row, 1) + u'|' + (info.isDir() ? cell(row, 2) : "");
            QCOMPARE(cell(row, 3), russian.toString(info.lastModified(), QLocale::ShortFormat));
        }
        // Sorted here so that the expected list does not depend on the order of the view.
        rows.sort();
        QCOMPARE(rows, (QStringList{"big.chek|1,5 КБ|", "five.chek|5 байт|", "one.chek|1 байт|",
                                    "two.chek|2 байта|", "папка||Папка"}));
    }

    // Shows that saving and loading keep separate start names: after a save to a path the next
    // save dialog starts there, while the load dialog still starts with the bare pattern.
    void fileDialogsStartWhereTheyLeftOff() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a"));
        // The first dialog is accepted and the next two are cancelled. The last answer is not
        // used, as only three commands follow.
        dialogs_.nextFileNames = {path, std::nullopt, std::nullopt, std::nullopt};
        control<QAction>("N3")->trigger();
        control<QAction>("N3")->trigger();
        control<QAction>("N2")->trigger();
        QVERIFY(QFile::exists(path)); // no extension added
        const QString filter = QStringLiteral("|Образец чека (*.chek)");
        QCOMPARE(dialogs_.startNames,
                 (QStringList{"*.chek" + filter, path + filter, "*.chek" + filter}));
    }

    void savingAPartOneLineWithoutBreak() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("one.chek"));
        control<gui::TextBox>("Memo3")->setText(cp("ИТОГ"));
        dialogs_.nextFileNames = {path, path};
        control<QAction>("N3")->trigger();
        // The count is one more than the number of line breaks, as the empty line behind the last
        // break is counted too. One line is thus written as 2, the line and an empty line; the 7
        // after them already belongs to part 4.
        QVERIFY(readFile(path).contains(bytes(cp("\r\n2\r\nИТОГ\r\n\r\n7\r\n"))));
        control<QAction>("N2")->trigger();
        // The loaded text has a break that the box did not have. The file stores the part as if it
        // ended in one, so a save and a load complete the last line.
        QCOMPARE(bytes(control<gui::TextBox>("Memo3")->text()), bytes(cp("ИТОГ\r\n")));
    }

    void cancellingTheOpenDialogChangesNothing() {
        control<gui::TextBox>("Memo2")->setText("mine");
        // A marker text of its own, so that even rewriting the usual status would be noticed.
        control<QLabel>("StatusPanel")->setText(QStringLiteral("as before"));
        dialogs_.nextFileNames = {std::nullopt};
        control<QAction>("N2")->trigger();
        QCOMPARE(bytes(control<gui::TextBox>("Memo2")->text()), QByteArray("mine"));
        QCOMPARE(control<QLabel>("Label8")->text(), QStringLiteral("4"));
        QCOMPARE(control<QLabel>("StatusPanel")->text(), QStringLiteral("as before"));
    }

    // The bad count stands in the first, third or fourth part. The later rows matter most: parts
    // read well before the error must not reach the boxes either.
    void malformedFilesLeaveTheSampleAsItWas_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("abc as first line")
            << QByteArray("abc\r\n") << "'abc' is not a valid integer value.";
        QTest::newRow("empty file") << QByteArray("") << "'' is not a valid integer value.";
        // Read as count 2 with lines "a" and "", count 2 with "b" and "", then "zz" where the
        // count of part 3 belongs.
        QTest::newRow("bad count in part 3") << QByteArray("2\r\na\r\n\r\n2\r\nb\r\n\r\nzz\r\n")
                                             << "'zz' is not a valid integer value.";
        // Each NUL is shown as a dot and only 40 characters are quoted, so a huge line cannot blow
        // up the error box.
        QTest::newRow("1 MB line of NULs: a short head is quoted")
            << QByteArray(1000 * 1000, '\0')
            << "'" + QString(40, QChar(u'·')) + "…' is not a valid integer value.";
        // Part 3 is a single empty line here. The count after it has a trailing space, which is
        // not trimmed but makes the number invalid.
        QTest::newRow("bad count in part 4")
            << QByteArray("2\r\na\r\n\r\n2\r\nb\r\n\r\n1\r\n\r\n2 \r\n")
            << "'2 ' is not a valid integer value.";
    }
    void malformedFilesLeaveTheSampleAsItWas() {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bad.chek"));
        writeFile(path, content);
        dialogs_.nextFileNames = {path};
        control<QLabel>("StatusPanel")->setText(QStringLiteral("as before"));
        control<QAction>("N2")->trigger();
        // The list must match as a whole: exactly one box, under the program's title.
        QCOMPARE(dialogs_.errors, QStringList{TForm1::title() + u'|' + message});
        for (int i = 0; i < 4; ++i)
            QCOMPARE(bytes(memos()[i]->text()), bytes(sample::defaultSample()[i]));
        QCOMPARE(counters(), (QStringList{"17", "72", "18", "96"}));
        QCOMPARE(control<QLabel>("StatusPanel")->text(), QStringLiteral("as before"));
    }

    // Parts 1 and 2 hold one letter and a break, 3 bytes each. The file ends where the count of
    // part 3 would stand, and the missing parts load as empty instead of raising an error.
    void fileEndingAfterPartTwoLoadsQuietly() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("short.chek"));
        writeFile(path, "2\r\nA\r\n\r\n2\r\nB\r\n\r\n");
        dialogs_.nextFileNames = {path};
        control<QAction>("N2")->trigger();
        QVERIFY(dialogs_.errors.isEmpty());
        QCOMPARE(counters(), (QStringList{"3", "3", "0", "0"}));
        QCOMPARE(control<QLabel>("StatusPanel")->text(), QStringLiteral("Чек готов к печати."));
    }

    // What is no sample file is refused before it is read, with the reason, and the sample
    // stays as it was: a FIFO would hold the window for ever, /dev/zero would fill memory.
    void loadRefusesWhatIsNoSampleFile_data() {
        QTest::addColumn<Obstacle::Kind>("obstacle");
        QTest::addColumn<QByteArray>("content"); // where it is a file
        QTest::addColumn<QString>("reason");
        // The default content is a well-formed beginning of a sample, so where it is used the
        // refusal comes from the kind of file and not from what is in it.
        const auto row = [](const char* name, Obstacle::Kind obstacle, const QString& reason,
                            const QByteArray& content = "2\r\nA\r\n\r\n") {
            QTest::newRow(name) << obstacle << content << reason;
        };
        row("missing file", Obstacle::Kind::Missing, "нет такого файла или папки");
        row("folder", Obstacle::Kind::Folder, "это папка");
        row("FIFO", Obstacle::Kind::Fifo, "это не обычный файл");
        row("/dev/zero", Obstacle::Kind::DevZero, "это не обычный файл");
        row("1 MiB + 1 byte", Obstacle::Kind::File, "файл больше 1024 КБ, это не образец чека",
            "2\r\nA\r\n\r\n" + QByteArray(1024 * 1024 - 8, ' ') + "\r\n");
        row("unreadable file", Obstacle::Kind::Unreadable, "нет прав доступа");
    }
    void loadRefusesWhatIsNoSampleFile() {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        // Besides the file, the macro brings the row's obstacle into scope under that name; the
        // save test below relies on it.
        FETCH_OBSTACLE(file, content);
        dialogs_.nextFileNames = {file.path()};
        control<QAction>("N2")->trigger();
        QCOMPARE(dialogs_.errors,
                 QStringList{TForm1::title() + "|Не удалось прочитать файл «" +
                             QDir::toNativeSeparators(file.path()) + "»: " + reason + "."});
        QCOMPARE(bytes(control<gui::TextBox>("Memo1")->text()), bytes(sample::defaultSample()[0]));
    }

    // The largest file loaded, its part 3 of 254 lines no longer than a sample file's lines.
    void loadTakesAFileOfExactlyTheLimit() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.chek"));
        // The count 255 stands for 254 lines of text and the empty line behind the last break. The
        // head takes 21 bytes.
        const QByteArray head = "2\r\nA\r\n\r\n2\r\nB\r\n\r\n255\r\n";
        // Its first break ends that empty line of part 3; then comes part 4 with a single empty
        // line. This takes 7 bytes.
        const QByteArray tail = "\r\n1\r\n\r\n";
        const qsizetype room = 1024 * 1024 - head.size() - tail.size();
        // The room is 1048576 - 28 = 1048548 bytes. Divided by 254 that gives 4128 for each line,
        // or 4126 letters and the break.
        const qsizetype line = room / 254 - 2; // each with its CR LF
        QByteArray body;
        for (int i = 0; i < 253; ++i)
            body += QByteArray(line, 'x') + "\r\n";
        // The last line also takes the 36 bytes the division left over, so it has 4162 letters,
        // still below the limit for a line.
        body += QByteArray(room - body.size() - 2, 'x') + "\r\n";
        // Guards the test itself: after a change to head or tail the body must still fill the room
        // exactly, with lines short enough to be accepted.
        QVERIFY(room - body.size() == 0 && line <= 8192);
        const QByteArray content = head + body + tail;
        writeFile(path, content);
        dialogs_.nextFileNames = {path};
        control<QAction>("N2")->trigger();
        QVERIFY(dialogs_.errors.isEmpty());
    }

    void saveThatCannotBeWrittenKeepsWhatWasThere_data() {
        QTest::addColumn<Obstacle::Kind>("obstacle");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder that does not exist")
            << Obstacle::Kind::MissingFolder << "нет такого файла или папки";
        // The file alone could be written in place. It is refused because saving makes a new file
        // in the folder and puts it in place of the old one, which needs write permission on the
        // folder.
        QTest::newRow("folder without write permission, the file writable")
            << Obstacle::Kind::ClosedFolder
            << "нет прав на запись в папку «DIR», а файл сохраняется через новый файл в ней";
        // Opening /dev/full works and each write fails with "no space left", so this reaches the
        // failure after the opening.
        QTest::newRow("full disk (/dev/full)") << Obstacle::Kind::DevFull << "на диске нет места";
        QTest::newRow("FIFO, which would block") << Obstacle::Kind::Fifo << "это не обычный файл";
        QTest::newRow("a folder as the name") << Obstacle::Kind::Folder << "это папка";
    }
    void saveThatCannotBeWrittenKeepsWhatWasThere() {
        QFETCH(QString, reason);
        FETCH_OBSTACLE(file, "old");
        const QString path = file.path();
        dialogs_.nextFileNames = {path};
        control<QAction>("N3")->trigger();
        QCOMPARE(dialogs_.errors.size(), 1);
        QVERIFY2(dialogs_.errors[0].contains(QStringLiteral("Не удалось сохранить")),
                 qPrintable(dialogs_.errors[0]));
        QVERIFY(dialogs_.errors[0].contains(QDir::toNativeSeparators(path)));
        // DIR stands for a folder whose name is known only at run time, so it is filled in here.
        // The sentence must end with the reason, not just contain it.
        QVERIFY2(dialogs_.errors[0].endsWith(": " + reason.replace("DIR", file.folder()) + "."),
                 qPrintable(dialogs_.errors[0]));
        // In this row the old file can be read back, which shows that the refused save did not
        // touch its content.
        if (obstacle == Obstacle::Kind::ClosedFolder)
            QCOMPARE(readFile(path), QByteArray("old"));
        if (obstacle == Obstacle::Kind::DevFull) { // still the device, not a file put in its place
            QVERIFY(!QFileInfo(path).isFile());
        }
    }

    void failedSaveLeavesTheOldFileWhole() {
        // The new content goes beside the file first; the old one is replaced only whole.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("keep.chek"));
        writeFile(path, "old");
        // A part of 302 bytes is too long for the check before printing, which stops at 254, but
        // saving counts lines and not bytes.
        control<gui::TextBox>("Memo4")->setText(std::string(300, 'x') +
                                                "\r\n"); // still saved: 1 line
        dialogs_.nextFileNames = {path};
        control<QAction>("N3")->trigger();
        QVERIFY(dialogs_.errors.isEmpty());
        // The 300 letters and their break are followed by the empty last line with a break of its
        // own.
        QVERIFY(readFile(path).endsWith(QByteArray(300, 'x') + "\r\n\r\n"));
        // The listing also shows that the new file made beside the old one is gone under its
        // temporary name.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.chek"});
    }

    // A replaced file keeps its permission bits, and a link keeps pointing at the file.
    void saveKeepsPermissionsAndLinks() {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("real.chek"));
        const QString link = dir.filePath(QStringLiteral("link.chek"));
        writeFile(target, "old");
        // 0604 is an unlikely mode for a new file; the common umask 022 would give 0644. Finding
        // it again after the save means that the bits were carried over. chmod() is used because
        // it ignores the umask.
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0604) == 0);
        QVERIFY(QFile::link(target, link));
        dialogs_.nextFileNames = {link};
        control<QAction>("N3")->trigger();
        QVERIFY2(dialogs_.errors.isEmpty(), qPrintable(dialogs_.errors.join(u'\n')));
        // Putting the new file in place under the link's own name would have replaced the link, so
        // the save has to follow it to its target first.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readFile(target), bytes(sample::writeChek(sample::defaultSample())));
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
        // The mask drops the file type, which st_mode holds in its higher bits, and keeps the
        // permission bits with setuid, setgid and sticky.
        QCOMPARE(st.st_mode & 07777, mode_t{0604});
        // The target and the link, nothing more. Hidden and System are included so that a leftover
        // with a leading dot or a broken link would be counted as well.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
        // A link to a file not there yet: the file is made where it points, the link stays.
        const QString dangling = dir.filePath(QStringLiteral("new-link.chek"));
        // The link's target is a relative name, which counts from the folder of the link and not
        // from the current one, so the file must appear in the test's folder.
        QVERIFY(QFile::link(QStringLiteral("new.chek"), dangling));
        dialogs_.nextFileNames = {dangling};
        control<QAction>("N3")->trigger();
        QVERIFY2(dialogs_.errors.isEmpty(), qPrintable(dialogs_.errors.join(u'\n')));
        QVERIFY(QFileInfo(dangling).isSymLink());
        QCOMPARE(readFile(dir.filePath(QStringLiteral("new.chek"))),
                 bytes(sample::writeChek(sample::defaultSample())));
    }

    // A name in a box cannot act on the screen or split the sentence: control characters and
    // bytes that are no UTF-8 are shown escaped. A name Qt's dialog could not read (U+FFFD in
    // place of its bytes) would load or save another file, and is refused.
    void fileNamesInTheBoxes_data() {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("name"); // in the test's folder
        QTest::addColumn<QString>("box");  // DIR: the test's folder
        // The name is built from raw bytes so that 0xE0, which is no UTF-8 here, survives in the
        // QString. No such file exists, so the plain "no such file" reason appears, with ESC, the
        // line break and the byte written out.
        QTest::newRow("load, ESC, a line break and a Windows-1251 byte")
            << false << services::fromNativeBytes("no\x1b[2J\nname\xe0.chek")
            << "Не удалось прочитать файл «DIR/no\\x1B[2J\\nname\\xE0.chek»: нет такого файла "
               "или папки.";
        // The same sentence ends both refusals, for loading and for saving; only the words before
        // it differ.
        const QString lost = QStringLiteral(
            "«DIR/obr\uFFFDzec.chek»: в имени есть знаки, которые программа не смогла прочитать "
            "(на их месте «\uFFFD»): переименуйте файл или укажите его в командной строке.");
        QTest::newRow("load, a byte the dialog could not read")
            << false << QStringLiteral("obr\uFFFDzec.chek") << "Не удалось прочитать файл " + lost;
        QTest::newRow("save, a byte the dialog could not read")
            << true << QStringLiteral("obr\uFFFDzec.chek")
            << "Не удалось сохранить образец в файл " + lost;
    }
    void fileNamesInTheBoxes() {
        QFETCH(bool, save);
        QFETCH(QString, name);
        QFETCH(QString, box);
        QTemporaryDir dir;
        // The file the dialog showed as "obr\uFFFDzec.chek".
        const QByteArray real = QFile::encodeName(dir.path()) + "/obr\xe0zec.chek";
        const int fd = ::open(real.constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        dialogs_.nextFileNames = {dir.path() + u'/' + name};
        (save ? control<QAction>("N3") : control<QAction>("N2"))->trigger();
        // The removal also has to come before the folder is tested for being empty below.
        QCOMPARE(::unlink(real.constData()), 0); // still there; QTemporaryDir would miss it
        QCOMPARE(dialogs_.errors,
                 QStringList{TForm1::title() + u'|' + box.replace("DIR", dir.path())});
        QCOMPARE(bytes(control<gui::TextBox>("Memo1")->text()), bytes(sample::defaultSample()[0]));
        // After the real file is gone, anything left would be a file that the save made under the
        // name with U+FFFD.
        QVERIFY(QDir(dir.path())
                    .isEmpty(QDir::AllEntries | QDir::Hidden |
                             QDir::NoDotAndDotDot)); // no other name made
    }

    void partWithTooManyLinesIsNotSaved() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.chek"));
        writeFile(path, "old");
        std::string text;
        // 255 lines, one more than a part may have when saved. At 3 bytes a line the text is also
        // far over the limit of the check, which plays no part here.
        for (int i = 0; i < 255; ++i)
            text += "x\r\n";
        control<gui::TextBox>("Memo2")->setText(text);
        dialogs_.nextFileNames = {path};
        control<QAction>("N3")->trigger();
        QCOMPARE(dialogs_.errors,
                 QStringList{TForm1::title() +
                             "|Во 2 части чека более 254 строк, образец не сохранён."});
        QCOMPARE(readFile(path), QByteArray("old"));
        // The prepared answer is still in the queue, so the refusal came before the operator was
        // asked for a name.
        QCOMPARE(dialogs_.nextFileNames.size(), std::size_t{1}); // no dialog was shown
    }

    // Each file dialog says what it loads or saves: the sample, the log, the preview's picture.
    void eachFileDialogSaysWhatItIsFor_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("caption");
        QTest::newRow("Загрузить") << "N2"
                                   << "Загрузить образец чека";
        QTest::newRow("Сохранить") << "N3"
                                   << "Сохранить образец чека";
        QTest::newRow("Сохранить журнал…") << "log"
                                           << "Сохранить журнал обмена";
        QTest::newRow("Сохранить рисунок…") << "picture"
                                            << "Сохранить рисунок чека";
    }
    void eachFileDialogSaysWhatItIsFor() {
        QFETCH(QString, command);
        QFETCH(QString, caption);
        // The job runs before the real dialogs are put in, so it still works with the scripted
        // ones.
        if (command == "log") { // there is a log to save once a job has run
            QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
            QVERIFY(waitForJob(*form_));
        }
        // The captions belong to real file dialogs, which the scripted ones never open. From here
        // on a dialog blocks until something closes it.
        form_->setDialogs(std::make_unique<gui::SystemDialogs>());
        // Has to exist before any of the commands below, each of which returns only after its
        // dialog is cancelled.
        const FileDialogCaption seen;
        if (command == "N2") {
            control<QAction>("N2")->trigger();
        } else if (command == "N3") {
            control<QAction>("N3")->trigger();
        } else if (command == "log") {
            // The log is saved from its own window, so this command opens that window first and
            // the click on its button then brings up the dialog; the preview below works the same
            // way.
            control<QAction>("N5")->trigger();
            QTest::mouseClick(form_->logWindow()->saveButton, Qt::LeftButton);
        } else {
            control<QAction>("N4")->trigger();
            QTest::mouseClick(form_->preview()->saveButton, Qt::LeftButton);
        }
        QCOMPARE(seen.caption, caption);
    }
};

QTEST_MAIN(TestWindowFiles)
#include "tst_window_files.moc"
