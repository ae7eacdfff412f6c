#include "exchangetimeline.h"

#include "appearance.h"

#include "services/messages.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace gui {

namespace {

using Role = services::LinkVerdict::Role;
using std::chrono::microseconds;

constexpr int kMargin = 6;
constexpr int kLabelRow = 16; // the parts' numbers
constexpr int kSpanRow = 16;  // blocks, pauses, waits
constexpr int kMarkRow = 18;  // the bytes that came
constexpr int kScaleRow = 16; // seconds
constexpr int kGraph = kLabelRow + kSpanRow + kMarkRow + kScaleRow;
constexpr int kSample = 16; // a legend entry's drawing before its word

} // namespace

ExchangeTimeline::ExchangeTimeline(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LogTimeline"));
    setAccessibleName(texts::timelineName());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    showLog({});
}

void ExchangeTimeline::showLog(const services::ExchangeLog& log) {
    empty_ = log.isEmpty();
    exchange_ = log.exchange();
    verdict_ = log.verdict();
    summary_ = empty_ ? texts::timelineNoJob() : texts::timelineSummary(verdict_, exchange_);
    const QString headline = empty_ ? QString() : texts::verdictHeadline(verdict_);
    if (!headline.isEmpty())
        summary_ = headline + u' ' + summary_;
    // The whole verdict once there is one; before, what is known so far.
    setAccessibleDescription(log.isFinished() ? log.verdictLine() : summary_);
    updateGeometry();
    update();
}

ExchangeTimeline::Colours ExchangeTimeline::colours() const {
    Colours c;
    c.background = palette().color(QPalette::Base);
    c.text = textOn(c.background, palette().color(QPalette::Text));
    // Each hue of its own, the lighter of each pair for a dark background, made readable on it.
    const bool dark = c.background.lightnessF() < 0.5;
    const auto hue = [&](QColor onLight, QColor onDark) {
        return readableOn(c.background, dark ? onDark : onLight);
    };
    c.block = hue(QColor(0x1f, 0x4e, 0x9c), QColor(0x7f, 0xb0, 0xff));
    c.pause = hue(QColor(0x60, 0x60, 0x60), QColor(0xb0, 0xb0, 0xb0));
    c.wait = hue(QColor(0x5a, 0x3e, 0x99), QColor(0xc3, 0xa6, 0xff));
    c.reply = hue(QColor(0x1b, 0x6e, 0x20), QColor(0x7d, 0xdc, 0x84));
    c.late = hue(QColor(0xb0, 0x00, 0x20), QColor(0xff, 0x7b, 0x7b));
    c.extra = hue(QColor(0x8a, 0x53, 0x00), QColor(0xff, 0xb7, 0x4d));
    c.echo = hue(QColor(0x00, 0x6a, 0x75), QColor(0x5f, 0xd4, 0xe0));
    return c;
}

QColor ExchangeTimeline::colourOf(Role role) const {
    const Colours c = colours();
    switch (role) {
    case Role::Reply:
        return c.reply;
    case Role::LateReply:
        return c.late;
    case Role::Extra:
        return c.extra;
    case Role::Echo:
        return c.echo;
    }
    return c.text;
}

microseconds ExchangeTimeline::span() const {
    // At least the 4 s the longest job takes, so a job's beginning does not fill the width.
    microseconds last = std::chrono::seconds(4);
    last = std::max(last, exchange_.last);
    if (!exchange_.incoming.empty())
        last = std::max(last, exchange_.incoming.back().at);
    return last;
}

int ExchangeTimeline::xOf(microseconds t) const {
    const int width = std::max(1, this->width() - 2 * kMargin);
    const double share = static_cast<double>(t.count()) / static_cast<double>(span().count());
    return kMargin + static_cast<int>(std::lround(share * width));
}

QList<QRect> ExchangeTimeline::legendPlaces(int width, int& height) const {
    const QFontMetrics fm(font());
    const int line = std::max(fm.height(), 12);
    QList<QRect> places;
    int x = kMargin;
    int y = kMargin + kGraph + 2;
    for (const QString& word : texts::timelineLegend()) {
        const int w = kSample + 4 + fm.horizontalAdvance(word);
        if (x > kMargin && x + w > width - kMargin) {
            x = kMargin;
            y += line;
        }
        places << QRect(x, y, w, line);
        x += w + 12;
    }
    height = y + line - (kMargin + kGraph + 2);
    return places;
}

QRect ExchangeTimeline::textRect(int width) const {
    const QFontMetrics fm(font());
    int legend = 0;
    legendPlaces(width, legend);
    const QRect bound = fm.boundingRect(QRect(0, 0, std::max(1, width - 2 * kMargin), 10000),
                                        Qt::TextWordWrap, summary_);
    return {kMargin, kMargin + kGraph + 2 + legend + 4, width - 2 * kMargin, bound.height()};
}

int ExchangeTimeline::heightForWidth(int width) const {
    return textRect(width).bottom() + kMargin;
}

QSize ExchangeTimeline::sizeHint() const {
    return {600, heightForWidth(600)};
}

QSize ExchangeTimeline::minimumSizeHint() const {
    return {200, heightForWidth(std::max(200, width()))};
}

void ExchangeTimeline::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        update();
    QWidget::changeEvent(event);
}

void ExchangeTimeline::paintEvent(QPaintEvent* /*event*/) {
    const Colours c = colours();
    QPainter p(this);
    p.fillRect(rect(), c.background);
    p.setPen(c.text);
    p.drawText(textRect(width()), Qt::TextWordWrap, summary_);
    if (empty_)
        return;
    const int labels = kMargin;
    const int spans = labels + kLabelRow;
    const int marks = spans + kSpanRow;
    const int scale = marks + kMarkRow;
    const auto spanRect = [&](microseconds from, microseconds to, int height) {
        const int x = xOf(from);
        const int w = std::max(3, xOf(to) - x);
        return QRect(x, spans + (kSpanRow - height) / 2, w, height);
    };

    // A frame filled, not stroked: at a scale of 1.25 or 1.5 a one-pixel line falls between
    // the device's pixels and is mostly not drawn, a filled pixel always is.
    const auto frame = [&](const QRect& r, const QColor& colour) {
        p.fillRect(r, colour);
        if (r.width() > 2 && r.height() > 2)
            p.fillRect(r.adjusted(1, 1, -1, -1), c.background);
    };
    // The waits first, as frames the marks of their replies fall into, then the wait for the
    // line to take part 4 (a lower frame), the pauses and the blocks.
    for (const auto& w : exchange_.waits)
        frame(spanRect(w.start, w.end, kSpanRow - 2), c.wait);
    if (exchange_.drain)
        frame(spanRect(exchange_.drain->start, exchange_.drain->end, kSpanRow - 8), c.pause);
    for (const auto& pause : exchange_.pauses)
        p.fillRect(spanRect(pause.start, pause.end, 6), c.pause);
    for (const auto& b : exchange_.blocks) {
        const QRect r = spanRect(b.start, b.end, kSpanRow);
        p.fillRect(r, b.whole ? c.block : c.late);
        p.setPen(c.text);
        p.drawText(QRect(r.x() - 10, labels, std::max(20, r.width() + 20), kLabelRow),
                   Qt::AlignHCenter | Qt::AlignVCenter, QString::number(b.part));
    }

    // Each byte where it came: a reply as a stroke, a late one as a stroke under a triangle, a
    // byte that answers nothing as a short stroke, an echo as a dot; shapes as well as colours.
    const auto mark = [&](Role role, int x, int top) {
        const QColor colour = colourOf(role);
        p.setPen(QPen(colour, 2));
        switch (role) {
        case Role::Reply:
            p.drawLine(x, top + 2, x, top + kMarkRow - 2);
            break;
        case Role::LateReply: {
            p.drawLine(x, top + 6, x, top + kMarkRow - 2);
            QPainterPath triangle;
            triangle.moveTo(x - 4, top);
            triangle.lineTo(x + 4, top);
            triangle.lineTo(x, top + 6);
            triangle.closeSubpath();
            p.fillPath(triangle, colour);
            break;
        }
        case Role::Extra:
            p.drawLine(x, top + 8, x, top + kMarkRow - 2);
            break;
        case Role::Echo:
            p.setBrush(colour);
            p.drawEllipse(QPoint(x, top + kMarkRow / 2), 2, 2);
            p.setBrush(Qt::NoBrush);
            break;
        }
    };
    for (std::size_t i = 0; i < exchange_.incoming.size(); ++i) {
        const Role role = i < verdict_.roles.size() ? verdict_.roles[i] : Role::Extra;
        mark(role, xOf(exchange_.incoming[i].at), marks);
    }

    // What each drawing means: a block, a pause, a wait, then the marks.
    int legendHeight = 0;
    const QList<QRect> places = legendPlaces(width(), legendHeight);
    const QStringList words = texts::timelineLegend();
    for (qsizetype i = 0; i < places.size() && i < words.size(); ++i) {
        const QRect at = places[i];
        const QRect sample(at.x(), at.y() + (at.height() - 10) / 2, kSample - 2, 10);
        switch (i) {
        case 0:
            p.fillRect(sample, c.block);
            break;
        case 1:
            p.fillRect(sample.adjusted(0, 2, 0, -2), c.pause);
            break;
        case 2:
            frame(sample, c.wait);
            break;
        default: {
            static constexpr Role kRoles[] = {Role::Reply, Role::LateReply, Role::Extra,
                                              Role::Echo};
            mark(kRoles[std::min<qsizetype>(i - 3, 3)], at.x() + kSample / 2,
                 at.y() + (at.height() - kMarkRow) / 2);
            break;
        }
        }
        p.setPen(c.text);
        p.drawText(at.adjusted(kSample + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, words[i]);
    }

    // Whole seconds under it all.
    p.setPen(c.text);
    const QFontMetrics fm(font());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span()).count();
    for (long long s = 0; s <= seconds; ++s) {
        const int x = xOf(std::chrono::seconds(s));
        p.drawLine(x, scale, x, scale + 3);
        const QString label = texts::timelineSeconds(static_cast<int>(s));
        const int w = fm.horizontalAdvance(label);
        p.drawText(std::clamp(x - w / 2, 0, width() - w), scale + 3 + fm.ascent(), label);
    }
}

} // namespace gui
