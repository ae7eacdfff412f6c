#include "portbox.h"

#include "elidinglabel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

namespace gui {

namespace {

constexpr int kGap = 16; // between the name and the description, in pixels

// An entry of the open list: the name as any entry is drawn, its description after the longest
// name, in the dimmer text colour.
class PortDelegate final : public QStyledItemDelegate {
  public:
    PortDelegate(QObject* parent, const int* nameWidth)
        : QStyledItemDelegate(parent), nameWidth_(nameWidth) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        const QString description = index.data(PortBox::kDescriptionRole).toString();
        if (description.isEmpty())
            return;
        QRect r = option.rect;
        r.setLeft(r.left() + *nameWidth_ + kGap);
        painter->save();
        const bool selected = option.state & QStyle::State_Selected;
        QColor colour = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        if (!selected)
            colour = option.palette.color(QPalette::PlaceholderText);
        painter->setPen(colour);
        painter->setFont(option.font);
        painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, description);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const QString description = index.data(PortBox::kDescriptionRole).toString();
        const int width =
            *nameWidth_ + kGap + option.fontMetrics.horizontalAdvance(description) + kGap;
        size.setWidth(std::max(size.width(), width));
        return size;
    }

  private:
    const int* nameWidth_;
};

// QLineEdit's own margin beside its text, in pixels, inside the contents rectangle.
constexpr int kEditMargin = 2;

// The box's text: while the operator is not in it, a name too long for it shows as
// fittedPortName() gives it, so that two adapters' long names do not look alike; in it, the
// whole name to edit. The text itself, and with it the accessible value, is the whole name.
class PortEdit final : public QLineEdit {
  public:
    using QLineEdit::QLineEdit;

    // The text as the box shows it without focus.
    QString fittedText() const { return fittedPortName(fontMetrics(), text(), textRect().width()); }
    QString shownText() const { return hasFocus() ? text() : fittedText(); }

  protected:
    void paintEvent(QPaintEvent* event) override {
        const QString shown = shownText();
        if (shown == text()) {
            QLineEdit::paintEvent(event);
            return;
        }
        QPainter painter(this);
        QStyleOptionFrame option;
        initStyleOption(&option);
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
        painter.setPen(
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        painter.drawText(textRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

  private:
    QRect textRect() const {
        QStyleOptionFrame option;
        initStyleOption(&option);
        return style()
            ->subElementRect(QStyle::SE_LineEditContents, &option, this)
            .marginsRemoved(textMargins())
            .adjusted(kEditMargin, 0, -kEditMargin, 0);
    }
};

} // namespace

PortBox::PortBox(QWidget* parent) : QComboBox(parent), finder_(services::knownPorts) {
    setLineEdit(new PortEdit(this));
    // The window starts with the fixed names only; the machine is asked when the list opens.
    for (int n = 1; n <= services::kFixedPorts; ++n)
        addItem(QStringLiteral("COM%1").arg(n));
    view()->setItemDelegate(new PortDelegate(this, &nameWidth_));
    view()->setTextElideMode(Qt::ElideNone);
    connect(this, &QComboBox::currentTextChanged, this, &PortBox::describeCurrent);
}

void PortBox::setFinder(Finder finder) {
    finder_ = std::move(finder);
}

void PortBox::refresh() {
    const QList<services::FoundPort> ports = finder_();
    const QString text = currentText();
    {
        // Listing anew is no choice of the operator's: ComboBox1Change must not run.
        const QSignalBlocker blocker(this);
        clear();
        for (const services::FoundPort& p : ports) {
            addItem(p.name);
            const int i = count() - 1;
            setItemData(i, p.description, kDescriptionRole);
            setItemData(i, p.description, Qt::ToolTipRole);
            setItemData(i, p.description, Qt::AccessibleDescriptionRole);
        }
        const int index = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        setCurrentIndex(index);
        if (index < 0)
            setEditText(text);
    }
    describeCurrent();
    // The whole list at a glance: eleven fixed names and a laptop's few adapters.
    setMaxVisibleItems(std::max(count(), 1));
    int widest = 0;
    int widestRow = 0;
    const QFontMetrics metrics = view()->fontMetrics();
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    nameWidth_ = widest + 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin);
    for (int i = 0; i < count(); ++i)
        widestRow = std::max(widestRow, view()->sizeHintForIndex(model()->index(i, 0)).width());
    view()->setMinimumWidth(widestRow + style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

QString PortBox::shownText() const {
    return static_cast<const PortEdit*>(lineEdit())->shownText();
}

void PortBox::showPopup() {
    refresh();
    QComboBox::showPopup();
}

void PortBox::describeCurrent() {
    // The box's own text stays the name; what it is is its tool tip and its accessible
    // description.
    const int index = findText(currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    const QString description =
        index >= 0 ? itemData(index, kDescriptionRole).toString() : QString();
    // A name cut to fit is there whole in the tool tip too; a screen reader has it whole as
    // the box's value already.
    const bool cut = static_cast<const PortEdit*>(lineEdit())->fittedText() != currentText();
    setToolTip(cut ? QStringList{currentText(), description}.join(u'\n').trimmed() : description);
    setAccessibleDescription(description);
}

} // namespace gui
