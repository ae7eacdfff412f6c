#pragma once

#include "services/exchangelog.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <chrono>

namespace gui {

// The job at a glance, above the log's text: each part's block, its pause and its wait as spans
// in order on one time line, each byte that came in as a mark where it came (a late reply past
// its wait's end, in the colour of a fault, an echo and bytes that answer nothing each their
// own), and under it what the replies were. It follows a job as it goes; a screen reader reads
// the verdict as its description. The colours follow the palette, light or dark, each at least
// 4.5:1 against the background it is drawn on.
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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // The legend's entries laid out for `width`: where each stands, and the height they take.
    QList<QRect> legendPlaces(int width, int& height) const;
    QRect textRect(int width) const;
    std::chrono::microseconds span() const;

    services::Exchange exchange_;
    services::LinkVerdict verdict_;
    QString summary_;
    bool empty_ = true;
};

} // namespace gui
