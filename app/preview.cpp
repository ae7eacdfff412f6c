#include "preview.h"

#include "services/messages.h"

#include "print/printjob.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Drawing: the paper's characters on a grid of fixed cells, so that a character that comes
// from another font keeps the 16 columns straight.
constexpr int kMargin = 12;
constexpr int kPaperPad = 8;
constexpr int kGap = 12;
constexpr int kOverflowShown = 32; // characters drawn beyond the strip; the rest as "…"

QFont paperFont() {
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(16);
    return font;
}

QFont noteFont() {
    QFont font;
    font.setPixelSize(11);
    return font;
}

int rowHeight(const PreviewLine& line, const QFontMetrics& paper, const QFontMetrics& note) {
    switch (line.kind) {
    case PreviewLine::Kind::Brightness:
        return 0; // shown by the window's label
    case PreviewLine::Kind::Heading:
        return note.height() + 6;
    case PreviewLine::Kind::Paper:
        return paper.height() * (line.tall ? 2 : 1);
    case PreviewLine::Kind::Notice:
        return note.height() * 3;
    }
    return 0;
}

// The ink: brightness 8 is black, 1 a light grey.
QColor ink(int brightness) {
    const int grey = (print::kMaxBrightness - brightness) * 150 /
                     (print::kMaxBrightness - print::kMinBrightness);
    return {grey, grey, grey};
}

} // namespace

PaperView::PaperView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Paper"));
    setAccessibleName(texts::previewPaperName());
    setFocusPolicy(Qt::TabFocus);
    setFont(paperFont());
}

void PaperView::setLines(const QList<PreviewLine>& lines) {
    lines_ = lines;
    brightness_ = print::kDefaultBrightness;
    for (const PreviewLine& line : lines_) {
        if (line.kind == PreviewLine::Kind::Brightness)
            brightness_ = line.brightness;
    }
    setAccessibleDescription(previewText(lines_));
    updateGeometry();
    adjustSize();
    update();
}

QSize PaperView::sizeHint() const {
    const QFontMetrics paper(font());
    const QFontMetrics note(noteFont());
    const int cell = paper.horizontalAdvance(u'M');
    int height = 2 * kMargin;
    const int strip = kPaperColumns * cell + 2 * kPaperPad;
    int beside = 0; // what is drawn right of the strip
    for (const PreviewLine& line : lines_) {
        height += rowHeight(line, paper, note);
        if (line.kind == PreviewLine::Kind::Heading) // may reach beyond the strip
            beside = std::max(beside, kPaperPad + note.horizontalAdvance(line.text) - strip);
        if (line.overlong()) {
            const auto extra =
                std::min<qsizetype>(line.text.size() - kPaperColumns, kOverflowShown);
            beside = std::max(beside, static_cast<int>(extra + 1) * cell + kGap +
                                          note.horizontalAdvance(texts::previewOverlong(999)));
        }
    }
    return {2 * kMargin + strip + (beside > 0 ? kGap + beside : 0), height};
}

void PaperView::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const QFont paperF = font();
    const QFont noteF = noteFont();
    const QFontMetrics paper(paperF);
    const QFontMetrics note(noteF);
    const int cell = paper.horizontalAdvance(u'M');
    const int stripLeft = kMargin;
    const int textLeft = stripLeft + kPaperPad;
    const int stripRight = textLeft + kPaperColumns * cell + kPaperPad;

    int paperRows = 0;
    for (const PreviewLine& line : lines_)
        paperRows += line.kind == PreviewLine::Kind::Notice ? 0 : rowHeight(line, paper, note);
    if (paperRows > 0) {
        p.fillRect(QRect(stripLeft, kMargin, stripRight - stripLeft, paperRows), Qt::white);
        p.setPen(QColor(190, 190, 190));
        p.drawRect(
            QRect(stripLeft, kMargin, stripRight - stripLeft, paperRows).adjusted(0, 0, -1, -1));
    }

    const QColor inkColour = ink(brightness_);
    const QColor overColour(200, 0, 0);
    // Characters on the grid, from column `from`; a tall line is drawn twice as high.
    const auto drawCells = [&](const QString& text, int left, int top, bool tall) {
        p.save();
        p.translate(left, top);
        if (tall)
            p.scale(1.0, 2.0);
        for (qsizetype i = 0; i < text.size(); ++i)
            p.drawText(static_cast<int>(i) * cell, paper.ascent(), QString(text[i]));
        p.restore();
    };

    int y = kMargin;
    for (const PreviewLine& line : lines_) {
        const int h = rowHeight(line, paper, note);
        switch (line.kind) {
        case PreviewLine::Kind::Brightness:
            break;
        case PreviewLine::Kind::Heading:
            // Not on the paper: a dashed line where the part begins, its name in grey.
            p.setPen(QPen(QColor(170, 170, 170), 1, Qt::DashLine));
            if (y > kMargin)
                p.drawLine(stripLeft, y, stripRight - 1, y);
            p.setFont(noteF);
            p.setPen(QColor(110, 110, 110));
            p.drawText(QRect(textLeft, y, width() - textLeft, h), Qt::AlignVCenter, line.text);
            break;
        case PreviewLine::Kind::Paper: {
            p.setFont(paperF);
            p.setPen(inkColour);
            drawCells(line.text.left(kPaperColumns), textLeft, y, line.tall);
            if (line.overlong()) {
                // Where the paper ends, the line goes on in red outside it.
                p.setPen(QPen(overColour, 2));
                p.drawLine(stripRight, y, stripRight, y + h - 1);
                QString rest = line.text.mid(kPaperColumns);
                if (rest.size() > kOverflowShown)
                    rest = rest.left(kOverflowShown) + QChar(u'…');
                drawCells(rest, stripRight + 4, y, line.tall);
                p.setFont(noteF);
                p.drawText(QRect(stripRight + 4 + static_cast<int>(rest.size()) * cell + kGap, y,
                                 width(), h),
                           Qt::AlignVCenter,
                           texts::previewOverlong(static_cast<int>(line.text.size())));
            }
            break;
        }
        case PreviewLine::Kind::Notice:
            p.setFont(noteF);
            p.setPen(overColour);
            p.drawText(QRect(kMargin, y, width() - 2 * kMargin, h), Qt::TextWordWrap, line.text);
            break;
        }
        y += h;
    }
}

PreviewWindow::PreviewWindow(QWidget* parent, std::function<Dialogs&()> dialogs)
    : QWidget(parent, Qt::Window), dialogs_(std::move(dialogs)) {
    setObjectName(QStringLiteral("Preview"));
    setWindowTitle(texts::previewTitle());
    brightness = new QLabel(this);
    brightness->setObjectName(QStringLiteral("PreviewBrightness"));
    paper = new PaperView;
    scroll_ = new QScrollArea(this);
    scroll_->setWidget(paper);
    scroll_->setWidgetResizable(false);
    scroll_->setFocusPolicy(Qt::NoFocus);
    saveButton = new QPushButton(texts::previewSavePicture(), this);
    saveButton->setObjectName(QStringLiteral("PreviewSave"));
    connect(saveButton, &QPushButton::clicked, this, &PreviewWindow::saveClicked);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(brightness);
    layout->addWidget(scroll_, 1);
    layout->addLayout(buttons);
}

void PreviewWindow::showRequest(const print::PrintRequest& request) {
    const QList<PreviewLine> lines = previewLines(request);
    QString figure;
    for (const PreviewLine& line : lines) {
        if (line.kind == PreviewLine::Kind::Brightness)
            figure = line.text;
    }
    brightness->setText(figure);
    brightness->setVisible(!figure.isEmpty());
    paper->setLines(lines);
}

QImage PreviewWindow::picture() const {
    return paper->grab().toImage();
}

std::optional<FileError> PreviewWindow::savePicture(const QString& path) const {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture().save(&buffer, "PNG"))
        return FileError{FileError::Kind::System, 0, QStringLiteral("PNG")};
    return writeWholeFile(path, png.toStdString());
}

void PreviewWindow::saveClicked() {
    Dialogs& dialogs = dialogs_();
    const auto name = dialogs.saveFileName(this, lastPicture_, texts::previewPictureFilter());
    if (!name)
        return;
    lastPicture_ = *name;
    if (const auto error = savePicture(*name))
        dialogs.showError(this, texts::previewTitle(), texts::pictureSaveFailed(*name, *error));
}

void PreviewWindow::placeBeside(const QWidget& main) {
    constexpr int kSpacing = 8;
    constexpr int kNarrowest = 280; // the strip and its scroll bar
    const QSize want = paper->sizeHint() + QSize(40, 90);
    const QScreen* screen = main.screen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QRect frame = main.frameGeometry();
    const int frameExtra = frameGeometry().width() - width(); // the window manager's border
    const int right = avail.right() - frame.right() - kSpacing - frameExtra;
    const int left = frame.left() - avail.left() - kSpacing - frameExtra;
    // The side with room for the whole receipt, else the roomier one, narrowed to fit (the
    // strip scrolls); only a screen too small for both windows makes them overlap.
    const bool onRight = want.width() <= right || (want.width() > left && right >= left);
    const int room = std::max(onRight ? right : left, kNarrowest);
    resize(std::min({want.width(), room, avail.width()}), std::min(want.height(), avail.height()));
    int x = onRight ? frame.right() + 1 + kSpacing : frame.left() - kSpacing - width() - frameExtra;
    x = std::clamp(x, avail.left(), std::max(avail.left(), avail.right() - width() - frameExtra));
    const int y =
        std::clamp(frame.top(), avail.top(), std::max(avail.top(), avail.bottom() - height()));
    move(x, y);
}
