// The preview window beside the main one: opened from the menu, following edits, fonts and
// brightness while it is open, drawn as the paper comes out, saved as a picture, read by a
// screen reader.

#include "controls.h"
#include "fakedialogs.h"
#include "typing.h"

#include "app/Unit1.h"
#include "app/appearance.h"
#include "app/brightnessbox.h"
#include "app/preview.h"
#include "app/textbox.h"
#include "defaultjob.h"
#include "defaultpreview.h"
#include "print/jobstream.h"
#include "sample/cp1251.h"
#include "sample/receipt.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using gui::PreviewWindow;
using gui::TextBox;
using gui::TForm1;

namespace {

QStringList paperLines(const QList<services::PreviewLine>& lines, int part) {
    QStringList out;
    for (const services::PreviewLine& l : lines) {
        if (l.kind == services::PreviewLine::Kind::Paper && l.part == part)
            out << l.text;
    }
    return out;
}

// Pixels of the overlong mark's red in a column band of the picture.
int redPixels(const QImage& image, int fromX) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = fromX; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.red() > 150 && c.green() < 60 && c.blue() < 60;
        }
    }
    return n;
}

// The highest contrast any pixel of `area` has against `background`: a text's own colour,
// where its strokes cover whole pixels.
double strongestContrast(const QImage& image, const QRect& area, const QColor& background) {
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, gui::contrastRatio(image.pixelColor(x, y), background));
    }
    return best;
}

// A dark desktop theme's palette as Qt's GTK platform theme gives it for Adwaita dark.
QPalette adwaitaDark() {
    QPalette p;
    const auto set = [&p](QPalette::ColorRole role, QColor c) { p.setColor(role, c); };
    set(QPalette::Window, QColor(0x35, 0x35, 0x35));
    set(QPalette::WindowText, QColor(0xee, 0xee, 0xec));
    set(QPalette::Base, QColor(0x2d, 0x2d, 0x2d));
    set(QPalette::AlternateBase, QColor(0x35, 0x35, 0x35));
    set(QPalette::Text, QColor(0xff, 0xff, 0xff));
    set(QPalette::Button, QColor(0x35, 0x35, 0x35));
    set(QPalette::ButtonText, QColor(0xee, 0xee, 0xec));
    set(QPalette::Highlight, QColor(0x15, 0x53, 0x9e));
    set(QPalette::HighlightedText, QColor(0xff, 0xff, 0xff));
    return p;
}

} // namespace

class TestPreview : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        form_ = std::make_unique<TForm1>();
        form_->setDialogs(std::make_unique<FakeDialogs>(dialogs_));
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
    void cleanup() {
        form_.reset();
        dialogs_ = {};
    }

    void opensFromTheMenuAfterSave() {
        QCOMPARE(findControl<QMenu>(*form_, "N1")->actions(),
                 (QList<QAction*>{
                     findControl<QAction>(*form_, "N2"), findControl<QAction>(*form_, "N3"),
                     findControl<QAction>(*form_, "N4"), findControl<QAction>(*form_, "N5")}));
        QCOMPARE(findControl<QAction>(*form_, "N4")->text(), QStringLiteral("Просмотр"));
        QVERIFY(!form_->preview());
        findControl<QAction>(*form_, "N4")->trigger();
        PreviewWindow* p = form_->preview();
        QVERIFY(p && p->isVisible());
        QVERIFY(p->isWindow());
        QVERIFY(!p->isModal());
        QVERIFY(form_->isVisible());
        // Beside the main window where the screen has room for both, on the screen always.
        const QRect screen = form_->screen()->availableGeometry();
        QVERIFY(screen.contains(p->geometry()));
        if (screen.width() >= form_->frameGeometry().width() + p->frameGeometry().width() + 16)
            QVERIFY(!p->frameGeometry().intersects(form_->frameGeometry()));
        QCOMPARE(p->brightness->text(), QStringLiteral("Яркость печати: 4"));
        QCOMPARE(p->text(), QStringLiteral("Яркость печати: 4\n") + kDefaultPreviewParts);
    }

    // The preview is built from the job's own bytes: what "Печать" sends, read back, with the
    // capitals back from the device code as typed.
    void linesAreTheDecodersReadingOfTheStream() {
        const print::PrintRequest request{"COM1",
                                          6,
                                          {{{"x\r\n", true, 1},
                                            {sample::utf8ToCp1251("абв АБВ ЁЁ\r\nx"), false, 2},
                                            {"y\r\n", true, 1},
                                            {"z\r\n", false, 1}}}};
        const print::JobStream stream = print::jobStream(request);
        QCOMPARE(stream.bytes, print::encodeJob(6, request.parts));
        const QList<services::PreviewLine> lines = services::previewLines(request);
        QCOMPARE(lines.first().brightness, 6);
        QCOMPARE(paperLines(lines, 2), (QStringList{"абв АБВ ЁЁ", "x"}));
        QCOMPARE(services::previewText(lines), QStringLiteral("Яркость печати: 6\n"
                                                              "1 часть чека, шрифт высокий\n"
                                                              "|x               |\n"
                                                              "2 часть чека, шрифт обычный\n"
                                                              "|абв АБВ ЁЁ      |\n"
                                                              "|x               |\n"
                                                              "3 часть чека, шрифт высокий\n"
                                                              "|y               |\n"
                                                              "4 часть чека, шрифт обычный\n"
                                                              "|z               |\n"));
    }

    void aPartTheJobWouldNotSendIsSaidSo() {
        print::PrintRequest request{"COM1", 4, defaultPrintParts()};
        request.parts[2].text = std::string(256, 'A');
        const QList<services::PreviewLine> lines = services::previewLines(request);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().kind, services::PreviewLine::Kind::Notice);
        QCOMPARE(services::previewText(lines),
                 QStringLiteral("В 3 части чека более 255 символов, чек не отправлен.\n"));
    }

    void followsEditsFontsAndBrightness() {
        findControl<QAction>(*form_, "N4")->trigger();
        PreviewWindow* p = form_->preview();
        findControl<gui::TextBox>(*form_, "Memo3")->setFocus();
        findControl<gui::TextBox>(*form_, "Memo3")->moveCursor(QTextCursor::End);
        typeText(findControl<gui::TextBox>(*form_, "Memo3"), QStringLiteral("Всего 2"));
        QVERIFY2(p->text().contains(QStringLiteral("\n|Всего 2         |\n4 часть")),
                 qPrintable(p->text()));
        QTest::mouseClick(findControl<QRadioButton>(*form_, "RadioButton6"),
                          Qt::LeftButton); // part 3 normal
        QVERIFY(p->text().contains(QStringLiteral("3 часть чека, шрифт обычный")));
        QTest::mouseClick(findControl<QRadioButton>(*form_, "RadioButton3"),
                          Qt::LeftButton); // part 2 tall
        QVERIFY(p->text().contains(QStringLiteral("2 часть чека, шрифт высокий")));
        findControl<gui::BrightnessBox>(*form_, "SpinEdit1")->setValue(7);
        QCOMPARE(p->brightness->text(), QStringLiteral("Яркость печати: 7"));
        QVERIFY(p->text().startsWith(QStringLiteral("Яркость печати: 7\n")));
    }

    void aClosedPreviewIsLeftAloneUntilOpenedAgain() {
        findControl<QAction>(*form_, "N4")->trigger();
        PreviewWindow* p = form_->preview();
        p->close();
        QVERIFY(!p->isVisible());
        const QString before = p->text();
        findControl<gui::TextBox>(*form_, "Memo1")->setText("NEW\r\n");
        QCOMPARE(p->text(), before);
        findControl<QAction>(*form_, "N4")->trigger();
        QCOMPARE(form_->preview(), p); // the same window, brought back
        QVERIFY(p->text().contains(QStringLiteral("|NEW             |")));
    }

    // Tall lines take twice the height of normal ones; what passes the 16th character is
    // marked in red outside the strip.
    void drawsTheStripAsItComesOut() {
        findControl<QAction>(*form_, "N4")->trigger();
        PreviewWindow* p = form_->preview();
        const int tallHeight = p->picture().height();
        QTest::mouseClick(findControl<QRadioButton>(*form_, "RadioButton2"),
                          Qt::LeftButton); // part 1, one line, normal
        const QImage normal = p->picture();
        const int line = QFontMetrics(p->paper->font()).height();
        QCOMPARE(tallHeight - normal.height(), line);
        QCOMPARE(redPixels(normal, 0), 0);

        findControl<gui::TextBox>(*form_, "Memo1")->setText("ABCDEFGHIJKLMNOPQRST\r\n");
        QVERIFY(p->text().contains(
            QStringLiteral("|ABCDEFGHIJKLMNOP|QRST  ← 20 символов, на бумаге не более 16\n")));
        const QImage marked = p->picture();
        const int stripEnd = 12 + 8 + 16 * QFontMetrics(p->paper->font()).horizontalAdvance(u'M');
        QVERIFY(redPixels(marked, stripEnd - 2) > 0);
        QCOMPARE(redPixels(marked.copy(0, 0, stripEnd - 2, marked.height()), 0), 0);
    }

    // Characters of the row 0x80..0x9F come out as capitals: the preview shows the capital
    // the paper gets, marks it in red as an overflow is marked, and names what was typed.
    void marksCharactersThatPrintAsOtherLetters() {
        print::PrintRequest request{"COM1", 4, defaultPrintParts()};
        request.parts[0].text = sample::utf8ToCp1251("“ОК” – …\r\nУ\r\n");
        const QList<services::PreviewLine> lines = services::previewLines(request);
        QCOMPARE(paperLines(lines, 1), (QStringList{"УОКФ Ц Е", "У"}));
        QVERIFY2(services::previewText(lines).contains(QStringLiteral(
                     "\n|УОКФ Ц Е        |  ← «У» вместо «“», «Ф» вместо «”», «Ц» вместо «–», «Е» "
                     "вместо «…»\n|У               |\n")),
                 qPrintable(services::previewText(lines)));

        findControl<QAction>(*form_, "N4")->trigger();
        PreviewWindow* p = form_->preview();
        const int stripEnd = 12 + 8 + 16 * QFontMetrics(p->paper->font()).horizontalAdvance(u'M');
        const auto onPaper = [&] {
            const QImage image = p->picture();
            return redPixels(image.copy(0, 0, stripEnd, image.height()), 0);
        };
        QCOMPARE(onPaper(), 0);
        findControl<gui::TextBox>(*form_, "Memo1")->setText(request.parts[0].text);
        QVERIFY(onPaper() > 0);
        QVERIFY(redPixels(p->picture(), stripEnd + 8) > 0); // the note beside the strip
        findControl<gui::TextBox>(*form_, "Memo1")
            ->setText(sample::utf8ToCp1251("УОКФ Ц Е\r\n")); // typed as printed
        QCOMPARE(redPixels(p->picture(), 0), 0);
    }

    // The part headings wrap inside the paper strip instead of running past its edge.
    void headingsStayOnThePaper() {
        findControl<QAction>(*form_, "N4")->trigger();
        PreviewWindow* p = form_->preview();
        const QImage image = p->picture();
        const int stripEnd =
            12 + 8 + 16 * QFontMetrics(p->paper->font()).horizontalAdvance(u'M') + 8;
        const QColor background = p->paper->palette().window().color();
        int beside = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = stripEnd; x < image.width(); ++x)
                beside += image.pixelColor(x, y) != background;
        }
        QCOMPARE(beside, 0);
    }

    // A long line in a window too narrow for all its marks: the red rest and its note are cut
    // and wrapped to the window, which grows taller for them; no scroll bar hides them.
    void aLongLineFitsTheWindow_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("tall");
        QTest::newRow("40 characters, tall") << QString(40, u'W') << true;
        QTest::newRow("250 characters, normal") << QString(250, u'W') << false;
        QTest::newRow("20 characters with quotes")
            << QStringLiteral("„WWWWWWWWWWWWWWWWWW“") << false;
    }
    void aLongLineFitsTheWindow() {
        QFETCH(QString, line);
        QFETCH(bool, tall);
        for (TextBox* m : {findControl<gui::TextBox>(*form_, "Memo1"),
                           findControl<gui::TextBox>(*form_, "Memo2"),
                           findControl<gui::TextBox>(*form_, "Memo3"),
                           findControl<gui::TextBox>(*form_, "Memo4")})
            m->setText("OK\r\n"); // a short receipt: the window has room to grow
        (tall ? findControl<QRadioButton>(*form_, "RadioButton1")
              : findControl<QRadioButton>(*form_, "RadioButton2"))
            ->setChecked(true);
        findControl<QAction>(*form_, "N4")->trigger();
        PreviewWindow* p = form_->preview();
        auto* scroll = p->findChild<QScrollArea*>();
        QVERIFY(scroll);
        p->resize(p->minimumSizeHint().width(), p->height()); // as narrow as it goes
        const int before = p->height();
        findControl<gui::TextBox>(*form_, "Memo1")
            ->setText(sample::utf8ToCp1251(line.toStdString() + "\r\n"));
        QTRY_VERIFY_WITH_TIMEOUT(!scroll->verticalScrollBar()->isVisible(), 2000);
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        QVERIFY(p->paper->width() <= scroll->viewport()->width());
        const QImage seen = scroll->viewport()->grab().toImage();
        const int stripEnd = 12 + 8 + 16 * QFontMetrics(p->paper->font()).horizontalAdvance(u'M');
        QVERIFY(redPixels(seen, stripEnd) > 0);
        QCOMPARE(redPixels(seen, seen.width() - 6), 0); // nothing cut off at the window's edge
        QVERIFY(p->height() > before);                  // grown for the note, not scrolled
    }

    // Under a light theme and a dark one alike, each text on a colour the program sets itself
    // is readable (4.5:1): the check's lime and red boxes, the ink on the paper strip at its
    // lightest, the red notes beside the strip on the window's own background.
    void readableUnderLightAndDarkThemes_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::newRow("light (Fusion)") << QPalette(QColor(0xef, 0xef, 0xef));
        QTest::newRow("dark (Adwaita dark)") << adwaitaDark();
    }
    void readableUnderLightAndDarkThemes() {
        QFETCH(QPalette, palette);
        const QPalette before = QApplication::palette();
        const auto restore = qScopeGuard([&before] { QApplication::setPalette(before); });
        QApplication::setPalette(palette);
        form_ = std::make_unique<TForm1>();
        form_->setDialogs(std::make_unique<FakeDialogs>(dialogs_));
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));

        for (TextBox* m : {findControl<gui::TextBox>(*form_, "Memo1"),
                           findControl<gui::TextBox>(*form_, "Memo2"),
                           findControl<gui::TextBox>(*form_, "Memo3"),
                           findControl<gui::TextBox>(*form_, "Memo4")})
            m->moveCursor(QTextCursor::End);
        findControl<gui::TextBox>(*form_, "Memo3")
            ->moveCursor(QTextCursor::Start); // parts 1, 2 and 4 pass, part 3 does not
        QTest::mouseClick(findControl<QPushButton>(*form_, "Button5"), Qt::LeftButton);
        const QList<QColor> verdicts{QColor(0, 255, 0), QColor(0, 255, 0), QColor(255, 0, 0),
                                     QColor(0, 255, 0)};
        const QList<TextBox*> memos{
            findControl<gui::TextBox>(*form_, "Memo1"), findControl<gui::TextBox>(*form_, "Memo2"),
            findControl<gui::TextBox>(*form_, "Memo3"), findControl<gui::TextBox>(*form_, "Memo4")};
        for (qsizetype i = 0; i < memos.size(); ++i) {
            const QPalette box = memos[i]->palette();
            QCOMPARE(box.color(QPalette::Base), verdicts[i]);
            const double ratio =
                gui::contrastRatio(box.color(QPalette::Base), box.color(QPalette::Text));
            QVERIFY2(ratio >= gui::kReadableContrast,
                     qPrintable(QStringLiteral("part %1: %2:1").arg(i + 1).arg(ratio)));
        }

        // The lightest ink (the pixels that change with the brightness: not the headings'
        // grey), a line too long with a character printed as another letter.
        findControl<gui::TextBox>(*form_, "Memo2")
            ->setText(sample::utf8ToCp1251("WWWWWWWWWWWWWWWWWWWW “W”\r\n"));
        findControl<QAction>(*form_, "N4")->trigger();
        PreviewWindow* p = form_->preview();
        findControl<gui::BrightnessBox>(*form_, "SpinEdit1")->setValue(print::kMaxBrightness);
        const QImage black = p->picture();
        findControl<gui::BrightnessBox>(*form_, "SpinEdit1")->setValue(print::kMinBrightness);
        const QImage image = p->picture();
        QCOMPARE(image.size(), black.size());
        const int stripEnd = 12 + 8 + 16 * QFontMetrics(p->paper->font()).horizontalAdvance(u'M');
        double ink = 1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 12 + 8; x < stripEnd; ++x) {
                if (image.pixel(x, y) != black.pixel(x, y))
                    ink = std::max(ink, gui::contrastRatio(image.pixelColor(x, y), Qt::white));
            }
        }
        QVERIFY2(ink >= gui::kReadableContrast, qPrintable(QString::number(ink)));
        const QColor window = p->paper->palette().color(QPalette::Window);
        const double notes = strongestContrast(
            image, QRect(stripEnd + 12, 0, image.width() - stripEnd - 12, image.height()), window);
        QVERIFY2(notes >= gui::kReadableContrast, qPrintable(QString::number(notes)));
    }

    // The preview and the log stand where they hide nothing of the main window: beside it
    // where there is room, else beside it moved to the screen's edge; on a screen too narrow
    // even for that, neither over its menu bar nor over its buttons. A second companion goes
    // beside the first where the screen has room.
    void companionsHideNothingOfTheMainWindow_data() {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QSize>("want");
        QTest::addColumn<int>("minimumWidth");
        QTest::addColumn<QRect>("other");
        QTest::addColumn<bool>("besideMain");
        // The main window's frame as an X window manager draws it: 659 × 556.
        const QSize preview(346, 590);
        const QSize log(722, 446);
        QTest::newRow("1920x1080, preview")
            << QRect(0, 0, 1920, 1050) << preview << 300 << QRect() << true;
        QTest::newRow("1920x1080, log") << QRect(0, 0, 1920, 1050) << log << 200 << QRect() << true;
        QTest::newRow("1366x768, preview")
            << QRect(0, 0, 1366, 740) << preview << 300 << QRect() << true;
        QTest::newRow("1366x768, log") << QRect(0, 0, 1366, 740) << log << 200 << QRect() << true;
        QTest::newRow("1366x768, log beside the preview")
            << QRect(0, 0, 1366, 740) << log << 200 << QRect(667, 0, 300, 590) << true;
        QTest::newRow("1920x1080 at 1.5, log")
            << QRect(0, 0, 1280, 700) << log << 200 << QRect() << true;
        QTest::newRow("1024x768, preview")
            << QRect(0, 0, 1024, 740) << preview << 300 << QRect() << true;
        QTest::newRow("1024x768, log") << QRect(0, 0, 1024, 740) << log << 200 << QRect() << true;
        QTest::newRow("800x600, log") << QRect(0, 0, 800, 570) << log << 200 << QRect() << false;
        QTest::newRow("a panel on the left, 1366x768, log")
            << QRect(64, 0, 1302, 768) << log << 200 << QRect() << true;
    }
    void companionsHideNothingOfTheMainWindow() {
        QFETCH(QRect, screen);
        QFETCH(QSize, want);
        QFETCH(int, minimumWidth);
        QFETCH(QRect, other);
        QFETCH(bool, besideMain);
        const QSize mainSize(659, 556);
        QRect main({}, mainSize);
        main.moveCenter(screen.center());
        constexpr int kMenuBottom = 24 + 21; // the title bar and the menu bar
        constexpr int kButtonsLeft = 1 + 544;
        const gui::CompanionPlace place = gui::placeCompanion(
            {main, screen, want, minimumWidth, kMenuBottom, kButtonsLeft, other});
        const QRect moved(place.mainTopLeft, mainSize);
        QVERIFY(screen.contains(moved));
        QVERIFY(screen.contains(place.companion));
        QVERIFY(place.companion.width() >= minimumWidth);
        if (besideMain) {
            QVERIFY(!place.companion.intersects(moved));
        } else {
            QVERIFY(!place.companion.intersects(
                QRect(moved.topLeft(), QSize(moved.width(), kMenuBottom))));
            QVERIFY(!place.companion.intersects(moved.adjusted(kButtonsLeft, 0, 0, 0)));
        }
        if (!other.isNull())
            QVERIFY(!place.companion.intersects(other));
        if (screen.width() >= 1920) // room for the whole companion
            QCOMPARE(place.companion.size(), want);
    }

    void savesThePictureAsPng() {
        findControl<QAction>(*form_, "N4")->trigger();
        PreviewWindow* p = form_->preview();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("чек.png"));
        dialogs_.nextFileNames = {path, dir.filePath(QStringLiteral("no/such/x.png"))};
        QTest::mouseClick(p->saveButton, Qt::LeftButton);
        QImage saved;
        QVERIFY(saved.load(path, "PNG"));
        QCOMPARE(saved.size(), p->picture().size());
        QCOMPARE(dialogs_.startNames.first(), QStringLiteral("чек.png|Рисунок PNG (*.png)"));

        QTest::mouseClick(p->saveButton, Qt::LeftButton);
        QCOMPARE(dialogs_.startNames.last(), path + QStringLiteral("|Рисунок PNG (*.png)"));
        QCOMPARE(dialogs_.errors.size(), 1);
        QVERIFY2(dialogs_.errors.first().contains(QStringLiteral("Не удалось сохранить рисунок")),
                 qPrintable(dialogs_.errors.first()));
    }

    void aScreenReaderReadsTheReceipt() {
        findControl<QAction>(*form_, "N4")->trigger();
        PreviewWindow* p = form_->preview();
        QAccessibleInterface* paper = QAccessible::queryAccessibleInterface(p->paper);
        QVERIFY(paper);
        QCOMPARE(paper->text(QAccessible::Name), QStringLiteral("Чек на бумаге"));
        QCOMPARE(paper->text(QAccessible::Description),
                 QStringLiteral("Яркость печати: 4\n") + kDefaultPreviewParts);
        findControl<gui::BrightnessBox>(*form_, "SpinEdit1")->setValue(2);
        QCOMPARE(paper->text(QAccessible::Description),
                 QStringLiteral("Яркость печати: 2\n") + kDefaultPreviewParts);
        QCOMPARE(p->text(), paper->text(QAccessible::Description));
        QAccessibleInterface* figure = QAccessible::queryAccessibleInterface(p->brightness);
        QCOMPARE(figure->text(QAccessible::Name), QStringLiteral("Яркость печати: 2"));
        QVERIFY(p->paper->focusPolicy() & Qt::TabFocus); // reachable from the keyboard
    }

  private:
    std::unique_ptr<TForm1> form_;
    FakeDialogs::Shared dialogs_;
};

QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
