// The preview window beside the main one: opened from the menu, following edits, fonts and
// brightness while it is open, drawn as the paper comes out, saved as a picture, read by a
// screen reader.

#include "fakedialogs.h"
#include "typing.h"

#include "app/Unit1.h"
#include "app/brightnessbox.h"
#include "app/preview.h"
#include "app/textbox.h"
#include "defaultjob.h"
#include "print/jobstream.h"
#include "print/receiptdecoder.h"
#include "sample/cp1251.h"
#include "sample/receipt.h"
#include "services/messages.h"

#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

QStringList paperLines(const QList<PreviewLine>& lines, int part) {
    QStringList out;
    for (const PreviewLine& l : lines) {
        if (l.kind == PreviewLine::Kind::Paper && l.part == part)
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
        QCOMPARE(form_->N1->actions(),
                 (QList<QAction*>{form_->N2, form_->N3, form_->N4, form_->N5}));
        QCOMPARE(form_->N4->text(), QStringLiteral("Просмотр"));
        QVERIFY(!form_->preview());
        form_->N4->trigger();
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
        QCOMPARE(p->brightness->text(), texts::previewBrightness(4));
        QCOMPARE(p->text(), QStringLiteral("Яркость печати: 4\n"
                                           "1 часть чека, шрифт высокий\n"
                                           "|  ООО \"ОБРАЗЕЦ\" |\n"
                                           "2 часть чека, шрифт обычный\n"
                                           "|\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\|\n"
                                           "|ОТД1     *400.00|\n"
                                           "|ОТД2   *13000.00|\n"
                                           "|\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\|\n"
                                           "3 часть чека, шрифт высокий\n"
                                           "|ИТОГ   *13400.00|\n"
                                           "4 часть чека, шрифт обычный\n"
                                           "|20:44   20.08.08|\n"
                                           "|КАССИР1  N2     |\n"
                                           "|ТАЛИР N1234567  |\n"
                                           "|ИНН 123456789000|\n"
                                           "| <ПФП 00000013> |\n"
                                           "|     СПАСИБО    |\n"));
    }

    // The preview is built from the job's own bytes: each part's lines are the decoder's
    // reading of what "Печать" sends, and the capitals come back from the device code.
    void linesAreTheDecodersReadingOfTheStream() {
        print::PrintRequest request{"COM1", 6, defaultPrintParts()};
        request.parts[1].text = sample::utf8ToCp1251("абв АБВ ЁЁ\r\nx");
        const print::JobStream stream = print::jobStream(request);
        QCOMPARE(stream.bytes, print::encodeJob(6, request.parts));
        const print::DecodeResult decoded = print::decodeJob(stream.bytes);
        QVERIFY(decoded.ok());
        const QList<PreviewLine> lines = previewLines(request);
        QCOMPARE(lines.first().brightness, 6);
        for (int i = 0; i < sample::kPartCount; ++i) {
            QStringList expected;
            for (const auto l : sample::textLines(decoded.receipt.parts[std::size_t(i)].text))
                expected << QString::fromStdString(sample::cp1251ToUtf8(l));
            QCOMPARE(paperLines(lines, i + 1), expected);
        }
        QCOMPARE(paperLines(lines, 2), (QStringList{"абв АБВ ЁЁ", "x"}));
    }

    void aPartTheJobWouldNotSendIsSaidSo() {
        print::PrintRequest request{"COM1", 4, defaultPrintParts()};
        request.parts[2].text = std::string(256, 'A');
        const QList<PreviewLine> lines = previewLines(request);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().kind, PreviewLine::Kind::Notice);
        QCOMPARE(lines.first().text,
                 texts::printStatus({print::PrintOutcome::Status::PartTooLong, 3, {}}));
    }

    void followsEditsFontsAndBrightness() {
        form_->N4->trigger();
        PreviewWindow* p = form_->preview();
        form_->Memo3->setFocus();
        form_->Memo3->moveCursor(QTextCursor::End);
        typeText(form_->Memo3, QStringLiteral("Всего 2"));
        QVERIFY2(p->text().contains(QStringLiteral("\n|Всего 2         |\n4 часть")),
                 qPrintable(p->text()));
        QTest::mouseClick(form_->RadioButton6, Qt::LeftButton); // part 3 normal
        QVERIFY(p->text().contains(QStringLiteral("3 часть чека, шрифт обычный")));
        QTest::mouseClick(form_->RadioButton3, Qt::LeftButton); // part 2 tall
        QVERIFY(p->text().contains(QStringLiteral("2 часть чека, шрифт высокий")));
        form_->SpinEdit1->setValue(7);
        QCOMPARE(p->brightness->text(), QStringLiteral("Яркость печати: 7"));
        QVERIFY(p->text().startsWith(QStringLiteral("Яркость печати: 7\n")));
    }

    void aClosedPreviewIsLeftAloneUntilOpenedAgain() {
        form_->N4->trigger();
        PreviewWindow* p = form_->preview();
        p->close();
        QVERIFY(!p->isVisible());
        const QString before = p->text();
        form_->Memo1->setText("NEW\r\n");
        QCOMPARE(p->text(), before);
        form_->N4->trigger();
        QCOMPARE(form_->preview(), p); // the same window, brought back
        QVERIFY(p->text().contains(QStringLiteral("|NEW             |")));
    }

    // Tall lines take twice the height of normal ones; what passes the 16th character is
    // marked in red outside the strip.
    void drawsTheStripAsItComesOut() {
        form_->N4->trigger();
        PreviewWindow* p = form_->preview();
        const int tallHeight = p->picture().height();
        QTest::mouseClick(form_->RadioButton2, Qt::LeftButton); // part 1, one line, normal
        const QImage normal = p->picture();
        const int line = QFontMetrics(p->paper->font()).height();
        QCOMPARE(tallHeight - normal.height(), line);
        QCOMPARE(redPixels(normal, 0), 0);

        form_->Memo1->setText("ABCDEFGHIJKLMNOPQRST\r\n");
        QVERIFY(p->text().contains(QStringLiteral("|ABCDEFGHIJKLMNOP|QRST  ") +
                                   texts::previewOverlong(20)));
        const QImage marked = p->picture();
        const int stripEnd = 12 + 8 + 16 * QFontMetrics(p->paper->font()).horizontalAdvance(u'M');
        QVERIFY(redPixels(marked, stripEnd - 2) > 0);
        QCOMPARE(redPixels(marked.copy(0, 0, stripEnd - 2, marked.height()), 0), 0);
    }

    void savesThePictureAsPng() {
        form_->N4->trigger();
        PreviewWindow* p = form_->preview();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("чек.png"));
        dialogs_.nextFileNames << path << dir.filePath(QStringLiteral("no/such/x.png"));
        QTest::mouseClick(p->saveButton, Qt::LeftButton);
        QImage saved;
        QVERIFY(saved.load(path, "PNG"));
        QCOMPARE(saved.size(), p->picture().size());
        QCOMPARE(dialogs_.startNames.first(),
                 QStringLiteral("чек.png|") + texts::previewPictureFilter());

        QTest::mouseClick(p->saveButton, Qt::LeftButton);
        QCOMPARE(dialogs_.startNames.last(), path + u'|' + texts::previewPictureFilter());
        QCOMPARE(dialogs_.errors.size(), 1);
        QVERIFY2(dialogs_.errors.first().contains(QStringLiteral("Не удалось сохранить рисунок")),
                 qPrintable(dialogs_.errors.first()));
    }

    void aScreenReaderReadsTheReceipt() {
        form_->N4->trigger();
        PreviewWindow* p = form_->preview();
        QAccessibleInterface* paper = QAccessible::queryAccessibleInterface(p->paper);
        QVERIFY(paper);
        QCOMPARE(paper->text(QAccessible::Name), texts::previewPaperName());
        QCOMPARE(paper->text(QAccessible::Description), p->text());
        form_->SpinEdit1->setValue(2);
        QCOMPARE(paper->text(QAccessible::Description), p->text());
        QVERIFY(p->text().startsWith(texts::previewBrightness(2)));
        QAccessibleInterface* figure = QAccessible::queryAccessibleInterface(p->brightness);
        QCOMPARE(figure->text(QAccessible::Name), texts::previewBrightness(2));
        QVERIFY(p->paper->focusPolicy() & Qt::TabFocus); // reachable from the keyboard
    }

  private:
    std::unique_ptr<TForm1> form_;
    FakeDialogs::Shared dialogs_;
};

QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
