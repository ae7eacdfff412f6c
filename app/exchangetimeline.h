#pragma once

#include "services/exchangelog.h"
#include "services/messages.h"

#include <QColor>
#include <QList>
#include <QPolygon>
#include <QRect>
#include <QString>
#include <QWidget>

#include <chrono>
#include <cstddef>

namespace gui {

// The job at a glance, above the log's text: each part's block, its pause and its wait as spans
// in order on one time line, each byte that came in as a mark where it came (a late reply past
// its wait's end, in the colour of a fault, an echo and bytes that answer nothing each their
// own shape), each reply tied by a bracket to the block of the part it answers, and under it
// what the replies were. It follows a job as it goes; a screen reader reads the verdict as its
// description. The colours follow the palette, light or dark, each at least 4.5:1 against the
// background it is drawn on. Every size is made of the font's, so it reads alike at any scale
// and dpi.
class ExchangeTimeline : public QWidget {
    Q_OBJECT
  public:
    explicit ExchangeTimeline(QWidget* parent = nullptr);

    // The log so far; an empty one: no job yet.
    void showLog(const services::ExchangeLog& log);

    struct Colours {
        QColor background, text, block, pause, wait, reply, late, extra, echo;
    };
    // What it draws with under its palette now.
    Colours colours() const;
    // The x of time `t` since the open, as drawn now.
    int xOf(std::chrono::microseconds t) const;
    // The line under the spans: what the replies were, or that there was no job yet.
    QString summary() const { return summary_; }
    // What the role of each byte that came is drawn with (for tests: the colour of a mark).
    QColor colourOf(services::LinkVerdict::Role role) const;

    // A drawing of the legend or of a byte: the pieces it is made of, and the box they fill.
    struct Drawing {
        QRect bounds;       // all of it, with its strokes' width
        QList<QRect> fills; // rectangles filled in its colour
        QPolygon shape;     // a filled shape (a late reply's triangle), or none
        QList<QLine> lines; // strokes of `pen` width (an extra byte's cross)
        int pen = 0;
        QRect dot; // a filled circle (an echo), or none
        void translate(int dx, int dy);
    };
    // What stands where at `width` (the tests read it): the pictures' rows, each part's number,
    // each reply's tie to its part, the seconds, the legend and the summary.
    struct Geometry {
        int spansTop = 0, spanHeight = 0; // the blocks, pauses and waits
        int marksTop = 0, markHeight = 0; // the bytes that came
        struct Label {
            int part = 0;
            QRect rect; // over its block; a number that would touch another is left out
        };
        QList<Label> labels;
        // Each byte that came, in the order they came.
        struct Mark {
            std::size_t byte = 0; // in exchange().incoming
            services::LinkVerdict::Role role{};
            int x = 0; // where it came; a reply on the one before it, just beside it
        };
        QList<Mark> marks;
        // A bracket from the end of a part's block down to the reply it was given.
        struct Tie {
            std::size_t byte = 0; // in exchange().incoming
            int part = 0;
            int fromX = 0; // under the block's end
            int toX = 0;   // over the mark
            int y = 0;     // its level: one a part, so that ties never cross
            int thickness = 0;
        };
        QList<Tie> ties;
        struct Tick {
            std::chrono::milliseconds at{};
            int x = 0;
            QString text;
            QRect label; // the seconds under the tick
        };
        QList<Tick> ticks;
        struct Entry {
            texts::TimelineSign sign{};
            QRect row;     // its row of the legend: its drawing and its word
            QRect word;    // where its word stands
            Drawing drawn; // its drawing, inside the row
        };
        QList<Entry> legend;
        QRect text; // the summary
        int height = 0;
    };
    Geometry geometryAt(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    int xAt(std::chrono::microseconds t, int width) const;
    std::chrono::microseconds span() const;

    services::Exchange exchange_;
    services::LinkVerdict verdict_;
    QString summary_;
    bool empty_ = true;
};

} // namespace gui
