#include "exchangetimeline.h"

#include "services/messages.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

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
constexpr int kSample = 16;     // a legend entry's drawing before its word
constexpr double kEnough = 4.5; // the contrast text and marks keep

double luminance(const QColor& c) {
    const auto linear = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = c.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
           0.0722 * linear(rgb.blueF());
}

// `wanted`, or as near to it as keeps 4.5:1 against `background`: darker on a light
// background, lighter on a dark one.
QColor readable(QColor wanted, const QColor& background) {
    const bool dark = luminance(background) < 0.18;
    for (int step = 0; step < 40 && contrast(wanted, background) < kEnough; ++step)
        wanted = dark ? wanted.lighter(110) : wanted.darker(110);
    if (contrast(wanted, background) < kEnough)
        wanted = dark ? QColor(Qt::white) : QColor(Qt::black);
    return wanted;
}

} // namespace

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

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
    c.text = readable(palette().color(QPalette::Text), c.background);
    const bool dark = luminance(c.background) < 0.18;
    c.block = readable(dark ? QColor(0x7f, 0xb0, 0xff) : QColor(0x1f, 0x4e, 0x9c), c.background);
    c.pause = readable(dark ? QColor(0xb0, 0xb0, 0xb0) : QColor(0x60, 0x60, 0x60), c.background);
    c.wait = readable(dark ? QColor(0xc3, 0xa6, 0xff) : QColor(0x5a, 0x3e, 0x99), c.background);
    c.reply = readable(dark ? QColor(0x7d, 0xdc, 0x84) : QColor(0x1b, 0x6e, 0x20), c.background);
    c.late = readable(dark ? QColor(0xff, 0x7b, 0x7b) : QColor(0xb0, 0x00, 0x20), c.background);
    c.extra = readable(dark ? QColor(0xff, 0xb7, 0x4d) : QColor(0x8a, 0x53, 0x00), c.background);
    c.echo = readable(dark ? QColor(0x5f, 0xd4, 0xe0) : QColor(0x00, 0x6a, 0x75), c.background);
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

    // The waits first, as frames the marks of their replies fall into, then pauses and blocks.
    for (const auto& w : exchange_.waits) {
        p.setPen(QPen(c.wait, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(spanRect(w.start, w.end, kSpanRow - 2).adjusted(0, 0, -1, -1));
    }
    if (exchange_.drain) {
        p.setPen(QPen(c.pause, 1, Qt::DashLine));
        p.drawRect(spanRect(exchange_.drain->start, exchange_.drain->end, kSpanRow - 6)
                       .adjusted(0, 0, -1, -1));
    }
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
            p.setPen(QPen(c.wait, 1));
            p.drawRect(sample.adjusted(0, 0, -1, -1));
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
