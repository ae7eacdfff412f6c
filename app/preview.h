#pragma once

#include "dialogs.h"

#include "services/files.h"
#include "services/previewtext.h"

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

namespace gui {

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
    void setLines(const QList<services::PreviewLine>& lines);
    const QList<services::PreviewLine>& lines() const { return lines_; }
    QSize sizeHint() const override;        // every mark on one line beside the strip
    QSize minimumSizeHint() const override; // the strip and a narrow column beside it
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    struct Row;
    QList<Row> layOut(int width) const;

    QList<services::PreviewLine> lines_;
    int brightness_ = print::kDefaultBrightness;
};

// A window beside the main one, non-modal, showing what "Печать" would send now.
class PreviewWindow : public QWidget {
    Q_OBJECT
  public:
    // `dialogs` is asked at each save, so the window always uses the main window's current
    // dialogs.
    PreviewWindow(QWidget* parent, std::function<Dialogs&()> dialogs);

    void showRequest(const print::PrintRequest& request);
    QString text() const { return services::previewText(paper->lines()); }
    // The paper strip as drawn, and the same written to a PNG file.
    QImage picture() const;
    std::optional<services::FileError> savePicture(const QString& path) const;
    // Puts the window beside `main` where it hides nothing of it (gui::placeBeside).
    void placeBeside(QWidget& main);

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

} // namespace gui
