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

class QLabel;
class QPushButton;
class QScrollArea;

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
