/*
 * Swallows input bound for one window by filtering the whole application's events: input types
 * lead to a walk up the parent chain, the rest pass at once.
 */
#include "jobinputguard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace gui {

JobInputGuard::JobInputGuard(QWidget* window) : window_(window) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool JobInputGuard::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        break;
    default:
        return false;
    }
    for (auto* w = qobject_cast<QWidget*>(watched); w; w = w->parentWidget()) {
        // Tested before isWindow(): the window is top-level itself and would otherwise end the
        // walk with false.
        if (w == window_)
            return true;
        // A popup is climbed through to its parent; a dialog ends the walk even when this window
        // is its parent.
        if (w->isWindow() && w->windowType() != Qt::Popup)
            return false;
    }
    return false;
}

} // namespace gui
