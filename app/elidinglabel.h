#pragma once

#include <QLabel>

namespace gui {

// A port's name in `width` pixels: whole where it fits, else the part that tells it from the
// others (services::distinctPortName), cut in the middle with "…" where even that is too long,
// so that its maker's and its serial number's ends both stay.
QString fittedPortName(const QFontMetrics& metrics, const QString& name, int width);

// A status bar panel that cuts a text too long for it, with "…" where it cuts it. Its text, and
// with it its accessible name, stays whole, and so does the tool tip the window gives it.
class ElidingLabel : public QLabel {
    Q_OBJECT
  public:
    enum class Cut {
        AtEnd,    // a sentence: its beginning stays
        PortName, // a port: as fittedPortName() shows it
    };
    using QLabel::QLabel;

    void setCut(Cut cut);
    // What the panel shows at its present width.
    QString shownText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Cut cut_ = Cut::AtEnd;
};

} // namespace gui
