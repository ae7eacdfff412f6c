#include "preview.h"

#include "appearance.h"
#include "companion.h"

#include "services/messages.h"

#include "print/printjob.h"

#include <QApplication>
#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace gui {

namespace {

// Drawing: the paper's characters on a grid of fixed cells, so that a character that comes
// from another font keeps the 16 columns straight.
constexpr int kMargin = 12;
constexpr int kPaperPad = 8;
constexpr int kGap = 12;
constexpr int kOverflowShown = 32; // characters drawn beyond the strip; the rest as "…"

QFont paperFont() {
    return fixedPitchFont(16);
}

// The windows' face, named outright: a painter on the paper would otherwise take the family
// from the paper's font, and draw the notes wider than they were measured.
QFont noteFont() {
    QFont font = QApplication::font();
    font.setFamilies(font.families().isEmpty() ? QStringList{font.family()} : font.families());
    font.setPixelSize(11);
    return font;
}

// The ink: brightness 8 is black, 1 a grey still readable on the white paper (4.5:1).
QColor ink(int brightness) {
    const int grey = (print::kMaxBrightness - brightness) * 115 /
                     (print::kMaxBrightness - print::kMinBrightness);
    return {grey, grey, grey};
}

} // namespace

PaperView::PaperView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Paper"));
    setAccessibleName(texts::previewPaperName());
    setFocusPolicy(Qt::TabFocus);
    setFont(paperFont());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PaperView::setLines(const QList<services::PreviewLine>& lines) {
    lines_ = lines;
    brightness_ = print::kDefaultBrightness;
    for (const services::PreviewLine& line : lines_) {
        if (line.kind == services::PreviewLine::Kind::Brightness)
            brightness_ = line.brightness;
    }
    setAccessibleDescription(services::previewText(lines_));
    // Laid out again for the width the window gives it: the scroll area sees the new height.
    updateGeometry();
    resize(width(), heightForWidth(width()));
    update();
}

// One row of the preview as laid out for a width: a heading, a paper line with what stands
// beside it, or the job's notice.
struct PaperView::Row {
    const services::PreviewLine* line = nullptr;
    int top = 0;
    int height = 0;
    QRect text;   // Heading, Notice: where the words go, wrapped
    QString rest; // Paper: what is drawn beyond the strip, cut to the room there
    QString note; // Paper: the notes beside the strip, one a line
    QRect noteRect;
};

namespace {

constexpr int kNarrowestBeside = 6; // cells beside the strip: "…" and the notes' longest word
constexpr int kHeadingPad = 6;
constexpr auto kWrap = Qt::TextWordWrap;

// Where things stand across the view, the same for every row.
struct Columns {
    explicit Columns(const QFont& paperFont)
        : paper(paperFont), note(noteFont()), cell(paper.horizontalAdvance(u'M')),
          stripRight(kMargin + kPaperPad + services::kPaperColumns * cell + kPaperPad),
          besideLeft(stripRight + 4) {}
    QFontMetrics paper;
    QFontMetrics note;
    int cell;
    int textLeft = kMargin + kPaperPad;
    int stripRight;
    int besideLeft; // a long line's rest and the notes
};

int wrappedHeight(const QFontMetrics& metrics, int width, const QString& text) {
    return metrics.boundingRect(QRect(0, 0, std::max(width, 1), 1 << 20), kWrap, text).height();
}

} // namespace

QList<PaperView::Row> PaperView::layOut(int width) const {
    const Columns c(font());
    const int beside = std::max(width - kMargin - c.besideLeft, kNarrowestBeside * c.cell);
    QList<Row> rows;
    int y = kMargin;
    for (const services::PreviewLine& line : lines_) {
        Row row;
        row.line = &line;
        row.top = y;
        switch (line.kind) {
        case services::PreviewLine::Kind::Brightness:
            break; // shown by the window's label
        case services::PreviewLine::Kind::Heading: {
            // Inside the strip: a heading wider than 16 characters wraps, not past the edge.
            const int w = c.stripRight - kPaperPad - c.textLeft;
            row.text =
                QRect(c.textLeft, y + kHeadingPad / 2, w, wrappedHeight(c.note, w, line.text));
            row.height = row.text.height() + kHeadingPad;
            break;
        }
        case services::PreviewLine::Kind::Paper: {
            const int lineHeight = c.paper.height() * (line.tall ? 2 : 1);
            QStringList notes;
            int restWidth = 0;
            if (line.overlong()) {
                const qsizetype room = std::min<qsizetype>(kOverflowShown, beside / c.cell);
                row.rest = line.text.mid(services::kPaperColumns);
                if (row.rest.size() > room)
                    row.rest = row.rest.left(room - 1) + QChar(u'…');
                restWidth = static_cast<int>(row.rest.size()) * c.cell;
                notes << texts::previewOverlong(static_cast<int>(line.text.size()));
            }
            if (const auto misprints = line.misprints(); !misprints.isEmpty())
                notes << texts::previewMisprints(misprints);
            row.note = notes.join(u'\n');
            row.height = lineHeight;
            if (!row.note.isEmpty()) {
                // Behind the rest on the same row where the notes fit there, else under it.
                const int after = restWidth > 0 ? restWidth + kGap : 0;
                const int oneLine = c.note.boundingRect(QRect(), 0, row.note).width();
                const bool sameRow = after + oneLine <= beside;
                const int left = c.besideLeft + (sameRow ? after : 0);
                const int w = sameRow ? oneLine : beside;
                const int h = wrappedHeight(c.note, w, row.note);
                const int top = sameRow || restWidth == 0 ? y : y + lineHeight;
                row.noteRect = QRect(left, top, w, sameRow ? std::max(h, lineHeight) : h);
                row.height = std::max(lineHeight, row.noteRect.bottom() + 1 - y);
            }
            break;
        }
        case services::PreviewLine::Kind::Notice: {
            const int w = std::max(width, minimumSizeHint().width()) - 2 * kMargin;
            row.text = QRect(kMargin, y, w, wrappedHeight(c.note, w, line.text));
            row.height = std::max(row.text.height(), c.note.height() * 3);
            break;
        }
        }
        y += row.height;
        rows.append(row);
    }
    return rows;
}

QSize PaperView::sizeHint() const {
    const Columns c(font());
    int width = c.stripRight + kMargin;
    for (const services::PreviewLine& line : lines_) {
        if (line.kind != services::PreviewLine::Kind::Paper)
            continue;
        int beside = 0;
        if (line.overlong()) {
            const auto rest =
                std::min<qsizetype>(line.text.size() - services::kPaperColumns, kOverflowShown);
            // Room for any length the note may name, so the window need not grow with it.
            beside = static_cast<int>(rest + 1) * c.cell + kGap +
                     c.note.horizontalAdvance(texts::previewOverlong(999));
        }
        if (const auto misprints = line.misprints(); !misprints.isEmpty())
            beside = std::max(beside, c.note.horizontalAdvance(texts::previewMisprints(misprints)));
        if (beside > 0)
            width = std::max(width, c.besideLeft + beside + kMargin);
    }
    return {width, heightForWidth(width)};
}

QSize PaperView::minimumSizeHint() const {
    const Columns c(font());
    return {c.besideLeft + kNarrowestBeside * c.cell + kMargin, 0};
}

int PaperView::heightForWidth(int width) const {
    const QList<Row> rows = layOut(width);
    return (rows.isEmpty() ? kMargin : rows.last().top + rows.last().height) + kMargin;
}

void PaperView::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const Columns c(font());
    const QFont paperF = font();
    const QFont noteF = noteFont();
    const QList<Row> rows = layOut(width());

    int paperRows = 0;
    for (const Row& row : rows)
        paperRows += row.line->kind == services::PreviewLine::Kind::Notice ? 0 : row.height;
    if (paperRows > 0) {
        // The frame filled, not stroked: at a scale of 1.25 or 1.5 a one-pixel line falls
        // between the device's pixels and is mostly not drawn, a filled pixel always is.
        const QRect strip(kMargin, kMargin, c.stripRight - kMargin, paperRows);
        p.fillRect(strip, QColor(150, 150, 150));
        p.fillRect(strip.adjusted(1, 1, -1, -1), Qt::white);
    }

    const QColor inkColour = ink(brightness_);
    // Red on the white paper; beside it, on the window, a red the theme's background shows:
    // dark red on a dark window would hardly be read.
    const QColor overColour(200, 0, 0);
    const QColor besideColour = readableOn(palette().color(QPalette::Window), overColour);
    // Characters on the grid; a tall line is drawn twice as high. A character the printer
    // prints as another capital is drawn in red, underlined, as the printer will print it.
    const auto drawCells = [&](const services::PreviewLine& line, const QString& text,
                               qsizetype from, int left, int top) {
        p.save();
        p.translate(left, top);
        if (line.tall)
            p.scale(1.0, 2.0);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const int x = static_cast<int>(i) * c.cell;
            // The "…" that ends a cut rest is no character of the line.
            const bool misprinted = from + i < line.text.size() && text[i] == line.text[from + i] &&
                                    line.misprinted(from + i);
            p.setPen(from >= services::kPaperColumns ? besideColour
                     : misprinted                    ? overColour
                                                     : inkColour);
            p.drawText(x, c.paper.ascent(), QString(text[i]));
            if (misprinted)
                p.drawLine(x, c.paper.height() - 1, x + c.cell - 2, c.paper.height() - 1);
        }
        p.restore();
    };

    for (const Row& row : rows) {
        const services::PreviewLine& line = *row.line;
        switch (line.kind) {
        case services::PreviewLine::Kind::Brightness:
            break;
        case services::PreviewLine::Kind::Heading:
            // Not on the paper: a dashed line where the part begins, its name in grey.
            p.setPen(QPen(QColor(170, 170, 170), 1, Qt::DashLine));
            if (row.top > kMargin)
                p.drawLine(kMargin, row.top, c.stripRight - 1, row.top);
            p.setFont(noteF);
            p.setPen(QColor(110, 110, 110));
            p.drawText(row.text, kWrap, line.text);
            break;
        case services::PreviewLine::Kind::Paper: {
            p.setFont(paperF);
            drawCells(line, line.text.left(services::kPaperColumns), 0, c.textLeft, row.top);
            const int lineHeight = c.paper.height() * (line.tall ? 2 : 1);
            if (line.overlong()) {
                // Where the paper ends, the line goes on in red outside it.
                p.fillRect(c.stripRight - 1, row.top, 2, lineHeight, besideColour);
                drawCells(line, row.rest, services::kPaperColumns, c.besideLeft, row.top);
            }
            if (!row.note.isEmpty()) {
                p.setFont(noteF);
                p.setPen(besideColour);
                p.drawText(row.noteRect, kWrap | Qt::AlignVCenter, row.note);
            }
            break;
        }
        case services::PreviewLine::Kind::Notice:
            p.setFont(noteF);
            p.setPen(besideColour);
            p.drawText(row.text, kWrap, line.text);
            break;
        }
    }
}

PreviewWindow::PreviewWindow(QWidget* parent, std::function<Dialogs&()> dialogs)
    : QWidget(parent, Qt::Window), dialogs_(std::move(dialogs)) {
    makeCompanion(*this);
    setObjectName(QStringLiteral("Preview"));
    setWindowTitle(texts::previewTitle());
    brightness = new QLabel(this);
    brightness->setObjectName(QStringLiteral("PreviewBrightness"));
    paper = new PaperView;
    scroll_ = new QScrollArea(this);
    scroll_->setWidget(paper);
    // The strip is laid out for the window's width (PaperView), so only a receipt taller than
    // the window scrolls.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setMinimumWidth(paper->minimumSizeHint().width() + 2 * scroll_->frameWidth() +
                             style()->pixelMetric(QStyle::PM_ScrollBarExtent));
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
    const QList<services::PreviewLine> lines = services::previewLines(request);
    QString figure;
    for (const services::PreviewLine& line : lines) {
        if (line.kind == services::PreviewLine::Kind::Brightness)
            figure = line.text;
    }
    brightness->setText(figure);
    brightness->setVisible(!figure.isEmpty());
    paper->setLines(lines);
    growToFit();
}

QImage PreviewWindow::picture() const {
    // The receipt's own height: the view may be taller than it, to fill the window.
    return paper->grab(QRect(0, 0, paper->width(), paper->heightForWidth(paper->width())))
        .toImage();
}

std::optional<services::FileError> PreviewWindow::savePicture(const QString& path) const {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture().save(&buffer, "PNG"))
        return services::FileError{services::FileError::Kind::System, 0, QStringLiteral("PNG")};
    return services::writeWholeFile(path, png.toStdString());
}

void PreviewWindow::saveClicked() {
    Dialogs& dialogs = dialogs_();
    const auto name = dialogs.saveFileName(this, texts::savePictureCaption(), lastPicture_,
                                           texts::previewPictureFilter());
    if (!name)
        return;
    lastPicture_ = *name;
    if (const auto error = savePicture(*name))
        dialogs.showError(this, texts::previewTitle(), texts::pictureSaveFailed(*name, *error));
}

void PreviewWindow::placeBeside(QWidget& main) {
    // The label and the button as this style and theme size them, before they are counted.
    layout()->activate();
    gui::placeBeside(*this, main, paper->sizeHint() + chrome());
    placed_ = true;
    // Laid out at the width it was given: a heading or a note that wraps there needs more
    // height than the receipt's own size said.
    layout()->activate();
    growToFit();
}

QSize PreviewWindow::chrome() const {
    return size() - scroll_->viewport()->size();
}

void PreviewWindow::growToFit() {
    // A receipt grown taller (more lines, a long line's notes) makes the window taller, as far
    // as the screen goes, rather than bring up a scroll bar; it never shrinks under the hand.
    const QScreen* screen = this->screen();
    if (!placed_ || !screen)
        return;
    const QRect avail = screen->availableGeometry();
    // The window manager's frame; before it has framed this window, the main window's.
    const QWidget& framed =
        frameGeometry() != geometry() || !parentWidget() ? *this : *parentWidget()->window();
    const int border = framed.frameGeometry().height() - framed.height();
    // Laid out beside a vertical scroll bar: the scroll area, once it shows one, keeps it
    // unless the receipt fits at that narrower width.
    const int view = scroll_->width() - 2 * scroll_->frameWidth() -
                     style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int need = paper->heightForWidth(view) + chrome().height();
    const int h = std::min(need, avail.height() - border);
    if (h <= height())
        return;
    const int y = std::max(avail.top(), std::min(pos().y(), avail.bottom() + 1 - h - border));
    resize(width(), h);
    move(pos().x(), y);
}

} // namespace gui
