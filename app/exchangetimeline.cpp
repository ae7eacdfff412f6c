#include "exchangetimeline.h"

#include "appearance.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace gui {

namespace {

using Role = services::LinkVerdict::Role;
using Sign = texts::TimelineSign;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr int kMargin = 6;

// The legend in the order it stands: each drawing with its word (texts::timelineLegend).
constexpr std::array kLegend{Sign::Block,     Sign::Pause, Sign::Wait, Sign::Reply,
                             Sign::LateReply, Sign::Extra, Sign::Echo};

// The steps of the seconds under the line, the shortest first: the first whose labels keep
// apart is taken.
constexpr std::array<long long, 18> kSteps{100,    200,    500,    1000,    2000,    5000,
                                           10000,  15000,  20000,  30000,   60000,   120000,
                                           300000, 600000, 900000, 1200000, 1800000, 3600000};

int share(int of, double part) {
    return static_cast<int>(std::lround(of * part));
}

// Half the width of a late reply's triangle in a row `height` high.
int triangleHalf(int height) {
    return std::max(3, share(height, 0.25));
}

// A byte's mark at `x` in a row from `top`, `height` high: a reply as a stroke from the top
// (where its tie comes down to it), a late one as a stroke under a triangle, a byte that answers
// nothing as a cross under the strokes (so one close behind a reply stands apart from it), an
// echo as a dot. Shapes, not only colours.
ExchangeTimeline::Drawing markSign(Role role, int x, int top, int height) {
    ExchangeTimeline::Drawing s;
    const int pen = std::max(2, height / 9);
    const int stroke = share(height, 0.5);
    switch (role) {
    case Role::Reply:
        s.fills << QRect(x - pen / 2, top, pen, stroke);
        break;
    case Role::LateReply: {
        const int tip = share(height, 0.3);
        const int half = triangleHalf(height);
        s.shape = QPolygon({QPoint(x - half, top), QPoint(x + half, top), QPoint(x, top + tip)});
        s.fills << QRect(x - pen / 2, top + tip, pen, stroke - tip);
        break;
    }
    case Role::Extra: {
        const int arm = std::max(2, share(height, 0.16));
        const int y = top + height - arm - pen;
        s.pen = pen;
        s.lines << QLine(x - arm, y - arm, x + arm, y + arm)
                << QLine(x - arm, y + arm, x + arm, y - arm);
        break;
    }
    case Role::Echo: {
        const int r = std::max(2, height / 6);
        const int y = top + share(height, 0.45);
        s.dot = QRect(x - r, y - r, 2 * r, 2 * r);
        break;
    }
    }
    for (const QRect& r : s.fills)
        s.bounds |= r;
    s.bounds |= s.shape.boundingRect();
    for (const QLine& l : s.lines) {
        const int p = (s.pen + 1) / 2;
        s.bounds |= QRect(l.p1(), l.p2()).normalized().adjusted(-p, -p, p, p);
    }
    s.bounds |= s.dot;
    return s;
}

// A frame filled, not stroked: at a scale of 1.25 or 1.5 a one-pixel line falls between the
// device's pixels and is mostly not drawn, a filled pixel always is.
QList<QRect> frameOf(const QRect& r) {
    if (r.width() <= 2 || r.height() <= 2)
        return {r};
    return {QRect(r.left(), r.top(), r.width(), 1), QRect(r.left(), r.bottom(), r.width(), 1),
            QRect(r.left(), r.top(), 1, r.height()), QRect(r.right(), r.top(), 1, r.height())};
}

Role roleOf(Sign sign) {
    switch (sign) {
    case Sign::LateReply:
        return Role::LateReply;
    case Sign::Extra:
        return Role::Extra;
    case Sign::Echo:
        return Role::Echo;
    default:
        return Role::Reply;
    }
}

} // namespace

void ExchangeTimeline::Drawing::translate(int dx, int dy) {
    bounds.translate(dx, dy);
    for (QRect& r : fills)
        r.translate(dx, dy);
    shape.translate(dx, dy);
    for (QLine& l : lines)
        l.translate(dx, dy);
    dot.translate(dx, dy);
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
    // What the replies were, once there were all there could be: during the job a part not yet
    // sent has had no reply, and is no fault.
    const QString headline =
        empty_ || !log.isFinished() ? QString() : texts::verdictHeadline(verdict_);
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
    // The job as far as it has come, so that an ordinary one fills the width; a second at least,
    // so that its first steps are not drawn across all of it.
    microseconds last = std::chrono::seconds(1);
    last = std::max(last, exchange_.last);
    if (!exchange_.incoming.empty())
        last = std::max(last, exchange_.incoming.back().at);
    return last;
}

int ExchangeTimeline::xAt(microseconds t, int width) const {
    const int inner = std::max(1, width - 2 * kMargin);
    const double part = static_cast<double>(t.count()) / static_cast<double>(span().count());
    return kMargin + share(inner, part);
}

int ExchangeTimeline::xOf(microseconds t) const {
    return xAt(t, width());
}

ExchangeTimeline::Geometry ExchangeTimeline::geometryAt(int width) const {
    const QFontMetrics fm(font());
    const int unit = std::max(fm.height(), 12);
    const int gap = std::max(3, fm.horizontalAdvance(u'0'));
    Geometry g;
    const auto summaryFrom = [&](int top) {
        const QRect bound = fm.boundingRect(QRect(0, 0, std::max(1, width - 2 * kMargin), 10000),
                                            Qt::TextWordWrap, summary_);
        g.text = QRect(kMargin, top, width - 2 * kMargin, bound.height());
        g.height = g.text.bottom() + kMargin;
        return g;
    };

    // Each part's number over its block; one that would touch the number before it goes to a
    // second row, and where that is taken too it is left out (the summary names every part).
    std::array<QRect, 2> lastInRow{};
    bool secondRow = false;
    for (const auto& b : exchange_.blocks) {
        const QString number = QString::number(b.part);
        const int w = fm.horizontalAdvance(number) + 2;
        const int centre =
            (xAt(b.start, width) + std::max(xAt(b.end, width), xAt(b.start, width) + 3)) / 2;
        const int left = std::clamp(centre - w / 2, 0, std::max(0, width - w));
        for (int row = 0; row < 2; ++row) {
            QRect r(left, kMargin + row * unit, w, unit);
            if (!lastInRow[row].isNull() && lastInRow[row].right() + gap >= r.left())
                continue;
            lastInRow[row] = r;
            secondRow = secondRow || row == 1;
            g.labels.push_back({b.part, r});
            break;
        }
    }
    int y = kMargin + (secondRow ? 2 : 1) * unit;
    g.spansTop = y;
    g.spanHeight = std::max(16, unit);
    y += g.spanHeight;

    // The ties: each part's level of its own, part 1's nearest the marks. Replies come in order,
    // one a part, so a tie neither crosses another's level nor another's block.
    const int tieStep = std::max(4, unit / 4);
    const int thickness = std::max(2, unit / 8);
    y += 4 * tieStep;
    g.marksTop = y;
    g.markHeight = std::max(20, unit + 4);
    y += g.markHeight;
    // Each byte where it came; a reply that would fall on the one before it (two parts answered
    // at once) stands just beside it, so that each is seen with its tie.
    const int apartX = 2 * triangleHalf(g.markHeight) + 2; // a triangle and a gap
    int lastReplyX = -apartX;
    std::array<bool, 4> tied{}; // by part: a reply of several bytes is tied by its first
    for (std::size_t i = 0; i < exchange_.incoming.size(); ++i) {
        Geometry::Mark mark;
        mark.byte = i;
        mark.role = i < verdict_.roles.size() ? verdict_.roles[i] : Role::Extra;
        mark.x = xAt(exchange_.incoming[i].at, width);
        const bool reply = mark.role == Role::Reply || mark.role == Role::LateReply;
        if (reply) {
            mark.x = std::max(mark.x, lastReplyX + apartX);
            lastReplyX = mark.x;
        }
        g.marks.push_back(mark);
        const int part = i < verdict_.roleParts.size() ? verdict_.roleParts[i] : 0;
        const services::Exchange::Block* block = exchange_.block(part);
        if (!reply || part < 1 || part > 3 || !block || tied[static_cast<std::size_t>(part)])
            continue;
        tied[static_cast<std::size_t>(part)] = true;
        const int blockLeft = xAt(block->start, width);
        const int blockRight = std::max(xAt(block->end, width), blockLeft + 3) - 1;
        Geometry::Tie tie;
        tie.byte = i;
        tie.part = part;
        tie.fromX = std::clamp(xAt(block->end, width), blockLeft + thickness / 2,
                               std::max(blockLeft, blockRight - (thickness - 1) / 2));
        tie.toX = mark.x;
        tie.y = g.marksTop - part * tieStep;
        tie.thickness = thickness;
        g.ties.push_back(tie);
    }

    // The seconds: the shortest step whose labels keep more than their own width apart; where
    // even the longest step of the line leaves less, one that keeps them apart at all. A step
    // too short even for "0 с" is passed over unmeasured.
    const int scaleTop = y;
    const long long spanMs = std::chrono::duration_cast<milliseconds>(span()).count();
    const double perMs = static_cast<double>(std::max(1, width - 2 * kMargin)) /
                         static_cast<double>(std::max(1LL, spanMs));
    const auto widest = [&](long long step) {
        int w = 0;
        for (long long at = 0; at <= spanMs; at += step)
            w = std::max(w, fm.horizontalAdvance(texts::timelineSeconds(milliseconds(at))));
        return w;
    };
    const int least = fm.horizontalAdvance(texts::timelineSeconds(milliseconds(0)));
    long long step = 0;
    for (const int room : {2, 1}) {
        for (const long long candidate : kSteps) {
            const double apart = static_cast<double>(candidate) * perMs;
            if (candidate > spanMs || step > 0 || apart < room * least + gap)
                continue;
            if (apart >= room * widest(candidate) + gap)
                step = candidate;
        }
    }
    if (step == 0)
        step = spanMs + 1; // none: the first second alone
    for (long long at = 0; at <= spanMs; at += step) {
        Geometry::Tick tick;
        tick.at = milliseconds(at);
        tick.x = xAt(tick.at, width);
        tick.text = texts::timelineSeconds(tick.at);
        const int w = fm.horizontalAdvance(tick.text);
        tick.label = QRect(std::clamp(tick.x - w / 2, 0, std::max(0, width - w)), scaleTop + 4, w,
                           fm.height());
        // Pushed in at the right edge, the last may reach the one before: it is left out.
        if (!g.ticks.isEmpty() && g.ticks.back().label.right() + gap >= tick.label.left())
            continue;
        g.ticks.push_back(tick);
    }
    y = scaleTop + 4 + fm.height() + 2;

    // The legend, wrapped: each row as high as its words and its drawings, each drawing made to
    // its row.
    const int row = std::max(unit + 4, g.markHeight + 2);
    const int sample = std::max(16, unit);
    int x = kMargin;
    for (const Sign sign : kLegend) {
        const QString word = texts::timelineLegend(sign);
        const int w = sample + 4 + fm.horizontalAdvance(word);
        if (x > kMargin && x + w > width - kMargin) {
            x = kMargin;
            y += row;
        }
        Geometry::Entry e;
        e.sign = sign;
        e.row = QRect(x, y, w, row);
        e.word = e.row.adjusted(sample + 4, 0, 0, 0);
        const int middle = y + row / 2;
        const auto bar = [&](int height) {
            return QRect(x, middle - height / 2, sample - 2, height);
        };
        switch (sign) {
        case Sign::Block:
            e.drawn.fills << bar(share(row, 0.6));
            break;
        case Sign::Pause:
            e.drawn.fills << bar(std::max(3, share(row, 0.3)));
            break;
        case Sign::Wait:
            e.drawn.fills << frameOf(bar(share(row, 0.6)));
            break;
        default:
            // As it is drawn on the line, its middle on the row's.
            e.drawn = markSign(roleOf(sign), x + sample / 2, 0, g.markHeight);
            e.drawn.translate(0, middle - e.drawn.bounds.center().y());
            break;
        }
        for (const QRect& r : e.drawn.fills)
            e.drawn.bounds |= r;
        g.legend.push_back(e);
        x += w + unit;
    }
    return summaryFrom(y + row + 4);
}

int ExchangeTimeline::heightForWidth(int width) const {
    return geometryAt(width).height;
}

QSize ExchangeTimeline::sizeHint() const {
    return {600, heightForWidth(600)};
}

QSize ExchangeTimeline::minimumSizeHint() const {
    return {200, heightForWidth(std::max(200, width()))};
}

void ExchangeTimeline::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

void ExchangeTimeline::paintEvent(QPaintEvent* /*event*/) {
    const Colours c = colours();
    const Geometry g = geometryAt(width());
    QPainter p(this);
    p.fillRect(rect(), c.background);
    p.setPen(c.text);
    p.drawText(g.text, Qt::TextWordWrap, summary_);

    const auto draw = [&](const Drawing& s, const QColor& colour) {
        for (const QRect& r : s.fills)
            p.fillRect(r, colour);
        if (!s.shape.isEmpty()) {
            QPainterPath path;
            path.addPolygon(s.shape);
            path.closeSubpath();
            p.fillPath(path, colour);
        }
        if (!s.lines.isEmpty()) {
            p.setPen(QPen(colour, s.pen, Qt::SolidLine, Qt::FlatCap));
            p.drawLines(s.lines);
        }
        if (!s.dot.isNull()) {
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(s.dot);
            p.setBrush(Qt::NoBrush);
        }
    };

    if (empty_)
        return;

    // What each drawing means.
    for (const Geometry::Entry& e : g.legend) {
        const QColor colour = e.sign == Sign::Block   ? c.block
                              : e.sign == Sign::Pause ? c.pause
                              : e.sign == Sign::Wait  ? c.wait
                                                      : colourOf(roleOf(e.sign));
        draw(e.drawn, colour);
        p.setPen(c.text);
        p.drawText(e.word, Qt::AlignLeft | Qt::AlignVCenter, texts::timelineLegend(e.sign));
    }

    const auto spanRect = [&](microseconds from, microseconds to, int height) {
        const int x = xOf(from);
        const int w = std::max(3, xOf(to) - x);
        return QRect(x, g.spansTop + (g.spanHeight - height) / 2, w, height);
    };
    const auto fill = [&](const QList<QRect>& rects, const QColor& colour) {
        for (const QRect& r : rects)
            p.fillRect(r, colour);
    };
    // The waits first, as frames the marks of their replies fall under, then the wait for the
    // line to take part 4 (a lower frame), the pauses and the blocks.
    for (const auto& w : exchange_.waits)
        fill(frameOf(spanRect(w.start, w.end, g.spanHeight - 2)), c.wait);
    if (exchange_.drain)
        fill(frameOf(spanRect(exchange_.drain->start, exchange_.drain->end, g.spanHeight / 2)),
             c.pause);
    for (const auto& pause : exchange_.pauses)
        p.fillRect(spanRect(pause.start, pause.end, std::max(3, g.spanHeight * 3 / 8)), c.pause);
    for (const auto& b : exchange_.blocks)
        p.fillRect(spanRect(b.start, b.end, g.spanHeight), b.whole ? c.block : c.late);
    p.setPen(c.text);
    for (const Geometry::Label& label : g.labels)
        p.drawText(label.rect, Qt::AlignCenter, QString::number(label.part));

    // Each reply's bracket, in the colour of the blocks: down from its part's block, along its
    // level, down to the mark.
    const int spansBottom = g.spansTop + g.spanHeight;
    for (const Geometry::Tie& t : g.ties) {
        const int half = t.thickness / 2;
        p.fillRect(QRect(t.fromX - half, spansBottom, t.thickness, t.y - spansBottom + t.thickness),
                   c.block);
        p.fillRect(QRect(std::min(t.fromX, t.toX) - half, t.y,
                         std::abs(t.toX - t.fromX) + t.thickness, t.thickness),
                   c.block);
        p.fillRect(QRect(t.toX - half, t.y, t.thickness, g.marksTop - t.y), c.block);
    }

    // Each byte where it came, the replies over what else came; of bytes of one role on one
    // column (a burst, noise at line speed), one mark.
    for (const bool replies : {false, true}) {
        std::array<int, 4> drawnAt{-1, -1, -1, -1}; // by role
        for (const Geometry::Mark& m : g.marks) {
            int& last = drawnAt[static_cast<std::size_t>(m.role)];
            if ((m.role == Role::Reply || m.role == Role::LateReply) != replies || m.x == last)
                continue;
            last = m.x;
            draw(markSign(m.role, m.x, g.marksTop, g.markHeight), colourOf(m.role));
        }
    }

    // The seconds under it all.
    p.setPen(c.text);
    const int scaleTop = g.marksTop + g.markHeight;
    for (const Geometry::Tick& tick : g.ticks) {
        p.fillRect(QRect(tick.x, scaleTop, 1, 4), c.text);
        p.drawText(tick.label, Qt::AlignCenter, tick.text);
    }
}

} // namespace gui
