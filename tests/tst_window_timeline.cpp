// The log window's time line read at a glance: each reply tied to the part it answers, as the
// verdict says; the parts' numbers, the seconds and the legend kept apart at any width and font.
// Each far end of the table is a job over a fake line (tests/fakelink.h) written into an
// exchange log as the window does it. With CHEK_TIMELINE_SHOTS set to a folder, the pictures of
// each far end are saved there, light and dark, at three widths (to look at them).

#include "defaultjob.h"
#include "fakelink.h"

#include "app/exchangetimeline.h"
#include "services/exchangelog.h"
#include "services/messages.h"

#include <QDebug>
#include <QDir>
#include <QImage>
#include <QPalette>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <algorithm>

using gui::ExchangeTimeline;
using services::LinkVerdict;
using Role = LinkVerdict::Role;
using Geometry = ExchangeTimeline::Geometry;

namespace {

// A far end as the fake line plays it.
struct FarEnd {
    QList<bool> answers = QList<bool>(3, true); // a reply 06 `replyAfter` ms into each wait
    int replyAfter = 20;
    QList<std::pair<double, QByteArray>> arrive; // bytes at their ms since the open
    bool echoes = false;
    int secondPartLines = 4; // its pause: 150 ms a line
};

services::ExchangeLog logOf(const FarEnd& farEnd) {
    FakeLink link;
    link.answers = farEnd.answers;
    link.replyAfter = std::chrono::milliseconds(farEnd.replyAfter);
    link.arrive = farEnd.arrive;
    link.echoes = farEnd.echoes;
    link.drainTakes = std::chrono::milliseconds(300);
    print::PrintRequest request{"COM1", 4, defaultPrintParts()};
    request.parts[1].lineCount = farEnd.secondPartLines;
    services::ExchangeLog log(QStringLiteral("COM1"),
                              QDateTime(QDate(2024, 5, 1), QTime(12, 34, 56)));
    const print::JobObserver observer{[&](const print::JobEvent& e) { log.add(e); }, link.clock()};
    const auto outcome = print::runPrintJob(link, link.pause(), request, {}, observer);
    log.finish(outcome, texts::printStatus(outcome));
    return log;
}

// The far ends an operator meets, each at its extreme.
QList<std::pair<const char*, FarEnd>> farEnds() {
    FarEnd prompt;
    FarEnd silent;
    silent.answers = {};
    FarEnd someParts;
    someParts.answers = {true, false, true};
    // 1.2 s after each block (at 0, 1.15 and 1.75 s): part 1's reply comes after block 2, part
    // 2's in part 3's wait, part 3's after the port closed.
    FarEnd late;
    late.answers = {};
    late.arrive = {{1200, "\x06"}, {2350, "\x06"}, {2950, "\x06"}};
    FarEnd veryLate;
    veryLate.answers = {};
    veryLate.arrive = {{3000, "\x06"}};
    // 06 06 3 ms after blocks 2 (at 1.15 s) and 3 (at 1.75 s), nothing to part 1.
    FarEnd twoBytes;
    twoBytes.answers = {};
    twoBytes.arrive = {{1153, "\x06\x06"}, {1753, "\x06\x06"}};
    FarEnd noise;
    for (int ms = 0; ms < 2400; ms += 40)
        noise.arrive.push_back({ms, "\x5a"});
    FarEnd echo;
    echo.echoes = true;
    // The echo reads each wait at once: blocks at 0, 0.15, 0.75 and 0.9 s.
    FarEnd echoAndReplies = echo;
    echoAndReplies.arrive = {{20, "\x06"}, {170, "\x06"}, {770, "\x06"}};
    FarEnd longJob; // 58 s: part 2 of 366 lines pauses 54.9 s, and no reply
    longJob.answers = {};
    longJob.secondPartLines = 366;
    return {{"a prompt printer", prompt},
            {"a silent printer", silent},
            {"replies to parts 1 and 3 only", someParts},
            {"a printer 1.2 s late", late},
            {"part 1 3 s late", veryLate},
            {"two-byte replies to parts 2 and 3", twoBytes},
            {"noise every 40 ms beside a printer", noise},
            {"a whole echo", echo},
            {"an echo with replies", echoAndReplies},
            {"a 58 s job", longJob}};
}

// The window's font at the sizes an operator has it: 96 dpi, a scale of 1.5, 144 dpi and more.
const QList<int> kFontPixels{12, 16, 20, 28};

QPalette themed(bool dark) {
    QPalette p;
    const QColor base = dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(Qt::white);
    const QColor text = dark ? QColor(0xe0, 0xe0, 0xe0) : QColor(Qt::black);
    p.setColor(QPalette::Window, base);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::WindowText, text);
    return p;
}

// The time line of `log` drawn `width` wide in a font `pixels` high.
void showAt(ExchangeTimeline& timeline, const services::ExchangeLog& log, int width,
            int pixels = 0) {
    if (pixels > 0) {
        QFont font = timeline.font();
        font.setPixelSize(pixels);
        timeline.setFont(font);
    }
    timeline.showLog(log);
    timeline.resize(width, timeline.heightForWidth(width));
}

// The picture as a test reads it: the colour at a point of the widget's own (logical) pixels,
// whatever the device's pixel ratio (QT_SCALE_FACTOR).
struct Drawn {
    explicit Drawn(QWidget& widget)
        : image(widget.grab().toImage()), ratio(image.devicePixelRatio()) {}
    QRgb at(int x, int y) const {
        return image.pixel(int((x + 0.5) * ratio), int((y + 0.5) * ratio));
    }
    // Where `colour` is drawn from row `top` to row `bottom`, each device pixel as the point of
    // the widget it is in.
    QList<QPointF> of(QRgb colour, int top, int bottom) const {
        QList<QPointF> found;
        for (int y = int(top * ratio); y < int(bottom * ratio) && y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) == colour)
                    found << QPointF((x + 0.5) / ratio, (y + 0.5) / ratio);
            }
        }
        return found;
    }
    QImage image;
    qreal ratio;
};

// The rectangles, none touching another.
bool apart(const QList<QRect>& rects, QString& why) {
    for (qsizetype i = 0; i < rects.size(); ++i) {
        for (qsizetype j = i + 1; j < rects.size(); ++j) {
            if (rects[i].adjusted(-1, 0, 1, 0).intersects(rects[j])) {
                QDebug(&why) << rects[i] << "touches" << rects[j];
                return false;
            }
        }
    }
    return true;
}

} // namespace

Q_DECLARE_METATYPE(FarEnd)

class TestWindowTimeline : public QObject {
    Q_OBJECT
  private:
    static void farEndColumn() {
        QTest::addColumn<FarEnd>("farEnd");
        for (const auto& [name, farEnd] : farEnds())
            QTest::newRow(name) << farEnd;
    }

  private slots:
    // Each reply hangs from the block of the part the verdict gives it, by a bracket of its own
    // level, drawn in the blocks' colour from under the block's end to the top of the mark: a
    // part the verdict says was answered has its one tie from the byte it names, and a part it
    // says had none has no tie.
    void eachReplyIsTiedToItsPart_data() { farEndColumn(); }
    void eachReplyIsTiedToItsPart() {
        QFETCH(FarEnd, farEnd);
        const services::ExchangeLog log = logOf(farEnd);
        const services::Exchange& x = log.exchange();
        const LinkVerdict& v = log.verdict();
        QCOMPARE(v.roles.size(), x.incoming.size());
        for (const int width : {680, 400, 250}) {
            ExchangeTimeline timeline;
            showAt(timeline, log, width);
            const Geometry g = timeline.geometryAt(width);
            const Drawn drawn(timeline);
            const QRgb blockColour = timeline.colours().block.rgb();
            for (int part = 1; part <= 3; ++part) {
                const auto& reply = v.parts[static_cast<std::size_t>(part - 1)];
                QList<Geometry::Tie> ties;
                for (const Geometry::Tie& t : g.ties) {
                    if (t.part == part)
                        ties << t;
                }
                if (reply.state == LinkVerdict::Reply::State::None) {
                    QVERIFY2(ties.isEmpty(), qPrintable(QString::number(part)));
                    continue;
                }
                QCOMPARE(ties.size(), 1);
                const Geometry::Tie& t = ties.first();
                QCOMPARE(x.incoming[t.byte].at, reply.at);
                QCOMPARE(v.roleParts[t.byte], part);
                QCOMPARE(v.roles[t.byte], reply.state == LinkVerdict::Reply::State::Late
                                              ? Role::LateReply
                                              : Role::Reply);
                const services::Exchange::Block* block = x.block(part);
                QVERIFY(block);
                QVERIFY(t.fromX >= timeline.xOf(block->start));
                QVERIFY(t.fromX <=
                        std::max(timeline.xOf(block->end), timeline.xOf(block->start) + 3));
                QCOMPARE(t.toX, g.marks[qsizetype(t.byte)].x);
                QVERIFY(t.toX >= timeline.xOf(reply.at) && t.toX <= timeline.xOf(reply.at) + 12);
                QVERIFY(t.y > g.spansTop + g.spanHeight && t.y < g.marksTop);
                // Drawn: down from the block, along its level, down to the mark in its colour.
                QCOMPARE(drawn.at(t.fromX, g.spansTop + g.spanHeight), blockColour);
                QCOMPARE(drawn.at((t.fromX + t.toX) / 2, t.y), blockColour);
                QCOMPARE(drawn.at(t.toX, g.marksTop - 1), blockColour);
                QCOMPARE(drawn.at(t.toX, g.marksTop + 1), timeline.colourOf(v.roles[t.byte]).rgb());
            }
            QList<int> levels;
            for (const Geometry::Tie& t : g.ties)
                levels << t.y;
            QCOMPARE(QSet<int>(levels.begin(), levels.end()).size(), levels.size());
        }
    }

    // The parts' numbers never run together ("12"): at any width and font, no two touch; where
    // there is room every part has its number, over its block.
    void partNumbersNeverTouch_data() { farEndColumn(); }
    void partNumbersNeverTouch() {
        QFETCH(FarEnd, farEnd);
        const services::ExchangeLog log = logOf(farEnd);
        for (const int pixels : kFontPixels) {
            for (const int width : {200, 300, 680}) {
                ExchangeTimeline timeline;
                showAt(timeline, log, width, pixels);
                const Geometry g = timeline.geometryAt(width);
                QList<QRect> rects;
                for (const Geometry::Label& l : g.labels) {
                    rects << l.rect;
                    QVERIFY(QRect(0, 0, width, g.spansTop).contains(l.rect));
                    const services::Exchange::Block* block = log.exchange().block(l.part);
                    QVERIFY(l.rect.right() + 1 >= timeline.xOf(block->start));
                    QVERIFY(l.rect.left() <= timeline.xOf(block->end) + 3);
                }
                QString why;
                QVERIFY2(apart(rects, why),
                         qPrintable(
                             QStringLiteral("%1 px, %2 wide: %3").arg(pixels).arg(width).arg(why)));
                if (width == 680 && pixels <= 16 && farEnd.secondPartLines < 100)
                    QCOMPARE(g.labels.size(), 4);
            }
        }
    }

    // The legend wraps in rows as high as their drawings: every mark is inside its row, whatever
    // the width and the font, rows never overlap, and what is drawn in a mark's colour in the
    // legend's band is all inside that mark's row.
    void theLegendsMarksFitTheirRows_data() {
        QTest::addColumn<int>("pixels");
        for (const int pixels : kFontPixels)
            QTest::addRow("font %d px", pixels) << pixels;
    }
    void theLegendsMarksFitTheirRows() {
        QFETCH(int, pixels);
        FarEnd lateAndExtra;
        lateAndExtra.answers = {};
        lateAndExtra.arrive = {{1200, "\x06\x15"}};
        const services::ExchangeLog log = logOf(lateAndExtra);
        for (const int width : {200, 260, 340, 480, 680, 1000}) {
            ExchangeTimeline timeline;
            showAt(timeline, log, width, pixels);
            const Geometry g = timeline.geometryAt(width);
            QCOMPARE(g.legend.size(), 7);
            QList<QRect> rows;
            int legendTop = g.text.top();
            for (const Geometry::Entry& e : g.legend) {
                rows << e.row;
                legendTop = std::min(legendTop, e.row.top());
                QVERIFY2(e.row.contains(e.drawn.bounds),
                         qPrintable(QStringLiteral("%1 wide: %2 of %3")
                                        .arg(width)
                                        .arg(texts::timelineLegend(e.sign))
                                        .arg(QDebug::toString(e.drawn.bounds))));
                QVERIFY(e.row.contains(e.word));
                QVERIFY(e.row.bottom() < g.text.top());
            }
            QString why;
            QVERIFY2(apart(rows, why), qPrintable(why));
            QVERIFY(legendTop > g.marksTop + g.markHeight);

            const Drawn drawn(timeline);
            for (const Geometry::Entry& e : g.legend) {
                using Sign = texts::TimelineSign;
                if (e.sign != Sign::Reply && e.sign != Sign::LateReply && e.sign != Sign::Extra &&
                    e.sign != Sign::Echo)
                    continue;
                const Role role = e.sign == Sign::Reply       ? Role::Reply
                                  : e.sign == Sign::LateReply ? Role::LateReply
                                  : e.sign == Sign::Extra     ? Role::Extra
                                                              : Role::Echo;
                const QRgb colour = timeline.colourOf(role).rgb();
                const QList<QPointF> found = drawn.of(colour, legendTop, g.text.top());
                QVERIFY(!found.isEmpty());
                for (const QPointF& at : found) {
                    QVERIFY2(QRectF(e.row).contains(at),
                             qPrintable(QStringLiteral("%1 wide: %2 at %3,%4")
                                            .arg(width)
                                            .arg(texts::timelineLegend(e.sign))
                                            .arg(at.x())
                                            .arg(at.y())));
                }
            }
        }
    }

    // A byte close behind a reply stands apart from it where both fall on one column: the
    // reply's stroke above, the extra byte's cross under it, no pixel of one in the other's.
    void anExtraByteStandsApartFromItsReply() {
        FarEnd burst;
        burst.replyAfter = 20;
        burst.arrive = {{961, "\x15"}}; // 1 ms behind part 3's reply at 0.96 s
        const services::ExchangeLog log = logOf(burst);
        const LinkVerdict& v = log.verdict();
        const auto extra = std::find(v.roles.begin(), v.roles.end(), Role::Extra);
        QVERIFY(extra != v.roles.end());
        ExchangeTimeline timeline;
        showAt(timeline, log, 680);
        const Geometry g = timeline.geometryAt(680);
        const Drawn drawn(timeline);
        const int x =
            timeline.xOf(log.exchange().incoming[std::size_t(extra - v.roles.begin())].at);
        QCOMPARE(x, timeline.xOf(v.parts[2].at));
        int lowestReply = -1;
        int highestExtra = g.marksTop + g.markHeight;
        for (int y = g.marksTop; y < g.marksTop + g.markHeight; ++y) {
            if (drawn.at(x, y) == timeline.colourOf(Role::Reply).rgb())
                lowestReply = y;
            if (drawn.at(x, y) == timeline.colourOf(Role::Extra).rgb())
                highestExtra = std::min(highestExtra, y);
        }
        QVERIFY(lowestReply >= g.marksTop);
        QVERIFY2(highestExtra > lowestReply + 1,
                 qPrintable(QStringLiteral("%1 %2").arg(lowestReply).arg(highestExtra)));
    }

    // The seconds: an ordinary job takes most of the width, and the labels of a short job and
    // a long one keep apart at every width and font, on a step of 0.1, 0.2, 0.5, 1, 2, 5 ... s.
    void theSecondsKeepApart_data() {
        QTest::addColumn<FarEnd>("farEnd");
        QTest::addColumn<int>("pixels");
        const auto all = farEnds();
        for (const auto& [name, farEnd] : all) {
            if (QByteArray(name) != "a prompt printer" && QByteArray(name) != "a 58 s job")
                continue;
            for (const int pixels : kFontPixels)
                QTest::addRow("%s, font %d px", name, pixels) << farEnd << pixels;
        }
    }
    void theSecondsKeepApart() {
        QFETCH(FarEnd, farEnd);
        QFETCH(int, pixels);
        const services::ExchangeLog log = logOf(farEnd);
        for (const int width : {200, 300, 680, 1366}) {
            ExchangeTimeline timeline;
            showAt(timeline, log, width, pixels);
            const Geometry g = timeline.geometryAt(width);
            QVERIFY(g.ticks.size() >= 2);
            QList<QRect> labels;
            for (const Geometry::Tick& t : g.ticks) {
                labels << t.label;
                QCOMPARE(t.text, texts::timelineSeconds(t.at));
                QVERIFY(QRect(0, 0, width, timeline.height()).contains(t.label));
            }
            QString why;
            QVERIFY2(apart(labels, why), qPrintable(QString::number(width) + u' ' + why));
            // The job's end stands near the right edge: it is given the width.
            QVERIFY(timeline.xOf(log.exchange().last) >= width * 9 / 10);
        }
    }

    // Every byte's mark in its role's colour on its column, light and dark; saved to look at.
    void eachFarEndIsDrawn_data() {
        QTest::addColumn<FarEnd>("farEnd");
        QTest::addColumn<bool>("dark");
        for (const auto& [name, farEnd] : farEnds()) {
            QTest::addRow("%s, light", name) << farEnd << false;
            QTest::addRow("%s, dark", name) << farEnd << true;
        }
    }
    void eachFarEndIsDrawn() {
        QFETCH(FarEnd, farEnd);
        QFETCH(bool, dark);
        const services::ExchangeLog log = logOf(farEnd);
        const QString shots = qEnvironmentVariable("CHEK_TIMELINE_SHOTS");
        for (const int width : {680, 400, 250}) {
            ExchangeTimeline timeline;
            timeline.setPalette(themed(dark));
            showAt(timeline, log, width);
            const Geometry g = timeline.geometryAt(width);
            const Drawn drawn(timeline);
            const auto& v = log.verdict();
            QCOMPARE(g.marks.size(), qsizetype(v.roles.size()));
            for (const Geometry::Mark& m : g.marks) {
                QCOMPARE(m.role, v.roles[m.byte]);
                const QRgb colour = timeline.colourOf(m.role).rgb();
                bool marked = false;
                for (int y = g.marksTop; y < g.marksTop + g.markHeight && !marked; ++y)
                    marked = drawn.at(m.x, y) == colour;
                QVERIFY2(marked,
                         qPrintable(QStringLiteral("byte %1 at x %2").arg(m.byte).arg(m.x)));
            }
            if (!shots.isEmpty()) {
                QString name = QString::fromLatin1(QTest::currentDataTag());
                name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")),
                             QStringLiteral("-"));
                QVERIFY(drawn.image.save(
                    QDir(shots).filePath(QStringLiteral("%1-%2.png").arg(name).arg(width))));
            }
        }
    }
};

QTEST_MAIN(TestWindowTimeline)
#include "tst_window_timeline.moc"
