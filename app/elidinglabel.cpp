/*
 * Shows a label's text shortened to the width at hand, without changing the text itself: each
 * paint works out the shown string anew, so no cut text is kept that could go stale.
 */
#include "elidinglabel.h"

#include "services/portfinder.h"

#include <QPainter>
#include <QStyle>

namespace gui {

QString fittedPortName(const QFontMetrics& metrics, const QString& name, int width) {
    if (metrics.horizontalAdvance(name) <= width)
        return name;
    return metrics.elidedText(services::distinctPortName(name), Qt::ElideMiddle, width);
}

void ElidingLabel::setCut(Cut cut) {
    cut_ = cut;
    update();
}

QString ElidingLabel::shownText() const {
    const int width = contentsRect().width();
    if (cut_ == Cut::PortName)
        return fittedPortName(fontMetrics(), text(), width);
    return fontMetrics().elidedText(text(), Qt::ElideRight, width);
}

void ElidingLabel::paintEvent(QPaintEvent* event) {
    const QString shown = shownText();
    // Equal means nothing was cut, and QLabel paints as usual; otherwise the frame and the cut
    // text are drawn here, since setText() would lose the whole text.
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, contentsRect(),
                          QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shown, foregroundRole());
}

} // namespace gui
