#pragma once

#include "dialogs.h"
#include "files.h"

#include "print/printjob.h"
#include "print/receiptdecoder.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <utility>

class QLabel;
class QPushButton;
class QScrollArea;

// --- What the preview shows; QtCore only, so that the command line uses it without a display.

// The paper strip holds 16 characters a line.
inline constexpr int kPaperColumns = 16;

// What "Печать" would send for this request, without a port: the job itself, run against a
// link that only records and never waits. `outcome` is Sent, or PartTooLong with no bytes.
struct JobStream {
    print::PrintOutcome outcome;
    std::string bytes;
};
JobStream jobStream(const print::PrintRequest& request);

struct PreviewLine {
    enum class Kind {
        Brightness, // the brightness as a figure
        Heading,    // a part begins: its number and font
        Paper,      // one line as it comes out of the printer
        Notice,     // the job would send nothing: the job's own sentence
    };
    Kind kind = Kind::Paper;
    QString text; // Paper: the whole line, also beyond the paper's 16 characters
    bool tall = false;
    int part = 0;       // Heading, Paper: 1 to 4
    int brightness = 0; // Brightness: 1 to 8
    // Paper: the line as typed, where it is known; it differs from `text` where the printer
    // prints a character of the row 0x80..0x9F as a capital.
    QString typed{};

    bool overlong() const { return kind == Kind::Paper && text.size() > kPaperColumns; }
    bool misprinted(qsizetype column) const {
        return column < typed.size() && column < text.size() && typed[column] != text[column];
    }
    // What comes out and what was typed, each pair once, in the order of the line.
    QList<std::pair<QChar, QChar>> misprints() const;
};

// The receipt as the printer reads it from its stream: brightness, then each part's heading
// and lines. Control characters are shown as "·".
QList<PreviewLine> previewLines(const print::DecodedReceipt& receipt);
// From the bytes "Печать" would send for the request: encoded by the job, decoded again.
QList<PreviewLine> previewLines(const print::PrintRequest& request);
// One line of text each, UTF-8 when written out: paper lines between "|" marks, 16 wide,
// with what does not fit behind the right mark and a note.
QString previewText(const QList<PreviewLine>& lines);

// --- The preview window.

// The paper strip as drawn: a tall part's lines twice as high, the ink as dark as the
// brightness, characters beyond the 16th in red outside the strip. Its text is its
// accessible description, so a screen reader reads the receipt.
//
// It is laid out for the width it is given: the part headings wrap inside the strip, and what
// is drawn beside it (a long line's rest, the notes) is cut or wrapped to the width, so the
// strip and its marks are all in the window, with no scroll bar across.
class PaperView : public QWidget {
    Q_OBJECT
  public:
    explicit PaperView(QWidget* parent = nullptr);
    void setLines(const QList<PreviewLine>& lines);
    const QList<PreviewLine>& lines() const { return lines_; }
    QSize sizeHint() const override;        // every mark on one line beside the strip
    QSize minimumSizeHint() const override; // the strip and a narrow column beside it
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    struct Row;
    QList<Row> layOut(int width) const;

    QList<PreviewLine> lines_;
    int brightness_ = 4;
};

// A window beside the main one, non-modal, showing what "Печать" would send now.
class PreviewWindow : public QWidget {
    Q_OBJECT
  public:
    // `dialogs` is asked at each save, so the window always uses the main window's current
    // dialogs.
    PreviewWindow(QWidget* parent, std::function<Dialogs&()> dialogs);

    void showRequest(const print::PrintRequest& request);
    QString text() const { return previewText(paper->lines()); }
    // The paper strip as drawn, and the same written to a PNG file.
    QImage picture() const;
    std::optional<FileError> savePicture(const QString& path) const;
    // Puts the window beside `main`, right of it where the screen has room, else left.
    void placeBeside(const QWidget& main);

    QLabel* brightness;
    PaperView* paper;
    QPushButton* saveButton;

  private:
    void saveClicked();
    QSize chrome() const; // the window around the strip's view: label, button, margins
    void growToFit();

    QScrollArea* scroll_;
    bool placed_ = false;
    std::function<Dialogs&()> dialogs_;
    QString lastPicture_ = QStringLiteral("чек.png");
};
