#pragma once

#include <QLabel>

namespace gui {

// A status bar panel that ends a text too long for it with "…" where it cuts it. Its text, and
// with it its accessible name, stays whole, and so does the tool tip the window gives it.
class ElidingLabel : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;

    // What the panel shows at its present width.
    QString shownText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace gui
