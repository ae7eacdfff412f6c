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

    bool overlong() const { return kind == Kind::Paper && text.size() > kPaperColumns; }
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
class PaperView : public QWidget {
    Q_OBJECT
  public:
    explicit PaperView(QWidget* parent = nullptr);
    void setLines(const QList<PreviewLine>& lines);
    const QList<PreviewLine>& lines() const { return lines_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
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

    QScrollArea* scroll_;
    std::function<Dialogs&()> dialogs_;
    QString lastPicture_ = QStringLiteral("чек.png");
};
