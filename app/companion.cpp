#include "companion.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeySequence>
#include <QList>
#include <QShortcut>
#include <QWidget>

namespace gui {

namespace {

constexpr char kCompanion[] = "chekprintCompanion";

// Qt reads a plain QWidget as a pane ("filler" on AT-SPI) even where it is a window of its own.
QAccessibleInterface* companionAccessible(const QString& /*className*/, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->isWindow() || !widget->property(kCompanion).toBool())
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Window);
}

} // namespace

void makeCompanion(QWidget& window) {
    static const bool installed = [] {
        QAccessible::installFactory(companionAccessible);
        return true;
    }();
    (void)installed;
    window.setProperty(kCompanion, true);
    // Qt may have made the window's interface already (Qt 6.8 does, as the window gets its
    // title): dropped, so that the next one asked for is ours.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&window);
        made && made->role() != QAccessible::Window)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    // Esc and Ctrl+W everywhere, and whatever else the system closes a window with (Ctrl+F4),
    // each once: a key bound twice would close nothing.
    QList<QKeySequence> keys{QKeySequence(Qt::Key_Escape),
                             QKeySequence(Qt::ControlModifier | Qt::Key_W)};
    for (const QKeySequence& more : QKeySequence::keyBindings(QKeySequence::Close)) {
        if (!keys.contains(more))
            keys << more;
    }
    auto* shortcut = new QShortcut(&window);
    shortcut->setKeys(keys);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, &window, &QWidget::close);
}

} // namespace gui
