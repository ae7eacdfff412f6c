/*
 * Filters the events of two radio buttons to handle plain arrow keys itself and to recompute which
 * of them Tab reaches. That recomputation reads only the checked states, so it can be run at any
 * time, and it runs on construction, on toggling and on loss of focus.
 */
#include "radiopairkeys.h"

#include <QKeyEvent>
#include <QRadioButton>

namespace gui {

RadioPairKeys::RadioPairKeys(QRadioButton* first, QRadioButton* second, QObject* parent)
    : QObject(parent), buttons_{first, second} {
    for (QRadioButton* b : buttons_) {
        b->installEventFilter(this);
        connect(b, &QAbstractButton::toggled, this, &RadioPairKeys::moveTabStop);
    }
    // toggled reports only later changes, so the state the buttons arrive with is applied here.
    moveTabStop();
}

bool RadioPairKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        // A button pressed with the mouse and let go beside it has the focus, and Qt gave it
        // the Tab stop, without being checked; the stop returns once it is left.
        moveTabStop();
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool arrow = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down ||
                           key->key() == Qt::Key_Left || key->key() == Qt::Key_Right;
        // Arrows on the numeric keypad carry KeypadModifier and count as plain; Shift+Left, for
        // one, goes on to the button.
        if (arrow && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            QRadioButton* other = watched == buttons_[0] ? buttons_[1] : buttons_[0];
            other->click();
            other->setFocus(key->key() == Qt::Key_Up || key->key() == Qt::Key_Left
                                ? Qt::BacktabFocusReason
                                : Qt::TabFocusReason);
            // Consumes the key, so the button's own arrow handling does not run as well.
            return true;
        }
    }
    return false;
}

void RadioPairKeys::moveTabStop() {
    const bool anyChecked = buttons_[0]->isChecked() || buttons_[1]->isChecked();
    for (QRadioButton* b : buttons_) {
        const auto policy = static_cast<int>(b->focusPolicy());
        const bool stop = !anyChecked || b->isChecked();
        // Only the Tab bit changes: StrongFocus (0xB) becomes 0xA, which still takes focus by
        // click.
        b->setFocusPolicy(
            static_cast<Qt::FocusPolicy>(stop ? policy | Qt::TabFocus : policy & ~Qt::TabFocus));
    }
}

} // namespace gui
