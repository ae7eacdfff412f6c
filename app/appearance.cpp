#include "appearance.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace gui {

namespace {

double luminance(const QColor& c) {
    const auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QColor mixed(const QColor& from, const QColor& to, double t) {
    const auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return {mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue())};
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor textOn(const QColor& background, const QColor& preferred) {
    if (contrastRatio(background, preferred) >= kReadableContrast)
        return preferred;
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    return contrastRatio(background, black) >= contrastRatio(background, white) ? black : white;
}

QColor readableOn(const QColor& background, const QColor& hue) {
    if (contrastRatio(background, hue) >= kReadableContrast)
        return hue;
    // Towards white on a dark background, towards black on a light one, in small steps.
    const QColor end = luminance(background) < 0.18 ? QColor(255, 255, 255) : QColor(0, 0, 0);
    for (int step = 1; step <= 20; ++step) {
        const QColor c = mixed(hue, end, step / 20.0);
        if (contrastRatio(background, c) >= kReadableContrast)
            return c;
    }
    return end;
}

QFont layoutFont(const QStringList& windowsFamilies, const char* installedFamily,
                 QFont::StyleHint hint, int pixelHeight) {
    QFont font;
#ifdef Q_OS_WIN
    font.setFamilies(windowsFamilies + QStringList{QString::fromLatin1(installedFamily)});
#else
    font.setFamily(QString::fromLatin1(installedFamily));
    Q_UNUSED(windowsFamilies);
#endif
    font.setStyleHint(hint);
    font.setFixedPitch(hint == QFont::TypeWriter);
    if (pixelHeight > 0)
        font.setPixelSize(pixelHeight);
    return font;
}

QFont fixedPitchFont(int pixelHeight) {
#ifndef Q_OS_WIN
    if (pixelHeight <= 0) // the desktop's own fixed-pitch face, at its size
        return QFontDatabase::systemFont(QFontDatabase::FixedFont);
#endif
    QFont font = layoutFont({QStringLiteral("Consolas"), QStringLiteral("Courier New")},
                            "DejaVu Sans Mono", QFont::TypeWriter, pixelHeight);
    if (pixelHeight <= 0) { // the system's size for fixed-pitch text
        const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        if (system.pixelSize() > 0)
            font.setPixelSize(system.pixelSize());
        else
            font.setPointSizeF(system.pointSizeF());
    }
    return font;
}

void useSystemFaces() {
#ifdef Q_OS_WIN
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Tahoma"), font.family(),
                      QStringLiteral("Liberation Sans")});
    QApplication::setFont(font);
#endif
}

QIcon programIcon() {
    // Pixmaps drawn from the SVG at build time: the sizes a title bar, a task bar and a
    // switcher take from a window (its menu entry has the package's own icons), each read at
    // most once, when the window system first asks for it.
    static const QIcon icon = [] {
        QIcon made;
        for (const int size : {CHEK_WINDOW_ICON_SIZES})
            made.addFile(QStringLiteral(":/icons/chekprint-%1.png").arg(size), QSize(size, size));
        return made;
    }();
    return icon;
}

QSize fittedSize(QSize want, const QMargins& frame, const QRect& available, int scrollBar) {
    const QSize room = available.size().shrunkBy(frame).expandedTo({1, 1});
    const bool tallerThanRoom = want.height() > room.height();
    if (want.width() > room.width())
        want.rheight() += scrollBar;
    if (tallerThanRoom)
        want.rwidth() += scrollBar;
    return want.boundedTo(room);
}

namespace {

QMargins frameMargins(const QWidget& w) {
    const QRect g = w.geometry();
    const QRect f = w.frameGeometry();
    return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

// Fits the window once the window manager has framed it, which it learns only after the window
// is shown, and again when it goes to another screen; it looks once the events of a change are
// all in, and never while the window is maximised, full screen or minimised. Later changes of
// the frame come while the window manager maximises the window and puts it back (the window
// refuses maximising): between the two the window may stand in its place with its maximised
// size, which a fit would cut down and the window manager would keep.
class ScreenFit : public QObject {
  public:
    explicit ScreenFit(QWidget& window) : QObject(&window), window_(window) {
        window.installEventFilter(this);
        fit(estimate());
    }

    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Move && type != QEvent::Show && type != QEvent::ScreenChangeInternal)
            return false;
        screenChanged_ = screenChanged_ || type == QEvent::ScreenChangeInternal;
        if (!lookPending_) {
            lookPending_ = true;
            QMetaObject::invokeMethod(this, &ScreenFit::look, Qt::QueuedConnection);
        }
        return false;
    }

  private:
    void look() {
        lookPending_ = false;
        if (window_.windowState() &
            (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
            return;
        const QMargins frame = frameMargins(window_);
        if (screenChanged_ || (!framed_ && !frame.isNull() && frame != fitted_))
            fit(frame);
        framed_ = framed_ || !frame.isNull();
        screenChanged_ = false;
    }

    // Before the window manager has framed the window: a title bar as the style draws one.
    QMargins estimate() const {
        const int title = window_.style()->pixelMetric(QStyle::PM_TitleBarHeight);
        return {0, title, 0, 0};
    }

    void fit(const QMargins& frame) {
        fitted_ = frame;
        const QScreen* screen = window_.screen();
        if (!screen)
            return;
        const QRect avail = screen->availableGeometry();
        const QSize size = fittedSize(window_.size(), frame, avail,
                                      window_.style()->pixelMetric(QStyle::PM_ScrollBarExtent));
        if (size != window_.size())
            window_.resize(size);
        QRect outer(window_.pos(), size.grownBy(frame));
        if (avail.contains(outer))
            return;
        outer.moveLeft(std::clamp(outer.left(), avail.left(), avail.right() + 1 - outer.width()));
        outer.moveTop(std::clamp(outer.top(), avail.top(), avail.bottom() + 1 - outer.height()));
        window_.move(outer.topLeft());
    }

    QWidget& window_;
    QMargins fitted_;
    bool framed_ = false; // fitted to the window manager's frame
    bool lookPending_ = false;
    bool screenChanged_ = false;
};

} // namespace

void keepOnScreen(QWidget& window) {
    new ScreenFit(window);
}

CompanionPlace placeCompanion(const CompanionRequest& r) {
    constexpr int kSpacing = 8;
    const QRect& avail = r.available;
    QRect main = r.main;
    const int h = std::min(r.want.height(), avail.height());
    const auto at = [&](int x, int width) {
        const int y = std::clamp(main.top(), avail.top(), avail.bottom() + 1 - h);
        return QRect(x, y, width, h);
    };
    const auto rightOf = [&](const QRect& frame) { return frame.right() + 1 + kSpacing; };
    const auto roomRightOf = [&](const QRect& frame) {
        return avail.right() - frame.right() - kSpacing;
    };

    QRect place;
    if (roomRightOf(main) >= r.want.width()) {
        place = at(rightOf(main), r.want.width());
    } else if (main.left() - avail.left() - kSpacing >= r.want.width()) {
        place = at(main.left() - kSpacing - r.want.width(), r.want.width());
    } else if (avail.width() - main.width() - kSpacing >= r.minimumWidth) {
        main.moveLeft(avail.left());
        place = at(rightOf(main), std::min(r.want.width(), roomRightOf(main)));
    } else {
        // Too narrow for both: the companion covers the parts, not the menu or the buttons.
        main.moveRight(avail.right());
        const int width =
            std::max(r.minimumWidth, std::min(r.want.width(), main.left() + r.buttonsLeft -
                                                                  kSpacing - avail.left()));
        const int top = std::min(main.top() + r.menuBottom + kSpacing, avail.bottom() + 1 - h);
        const int height = std::min(h, avail.bottom() + 1 - top);
        return {main.topLeft(), QRect(avail.left(), std::max(top, avail.top()), width, height)};
    }
    // Beside the other companion, where it already stands there and the screen has room for
    // half the width at least; else over it, as the window raised last.
    if (!r.other.isNull() && place.intersects(r.other) &&
        roomRightOf(r.other) >= std::max(r.minimumWidth, place.width() / 2))
        place = at(rightOf(r.other), std::min(place.width(), roomRightOf(r.other)));
    return {main.topLeft(), place};
}

void placeBeside(QWidget& companion, QWidget& main, QSize want) {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // The compositor alone places windows, and it puts a child window over its parent:
        // as a window of its own, the companion gets a place of its own (GNOME and KDE put a
        // new window where it covers the least).
        companion.resize(want);
        companion.winId();
        if (QWindow* window = companion.windowHandle())
            window->setTransientParent(nullptr);
        return;
    }
    const QScreen* screen = main.screen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QRect frame = main.frameGeometry();
    // The window manager's frame: the companion's own once it has one (it is framed a moment
    // after it is shown), else the main window's.
    const QMargins own = frameMargins(companion);
    const QMargins margins = own.isNull() ? frameMargins(main) : own;
    int menuBottom = main.geometry().top() - frame.top();
    if (const auto* menu = main.findChild<QMenuBar*>(); menu && menu->isVisible())
        menuBottom += menu->mapTo(&main, QPoint(0, menu->height())).y();
    int buttonsLeft = frame.width();
    for (const QWidget* w : main.findChildren<QWidget*>()) {
        if (qobject_cast<const QPushButton*>(w) || qobject_cast<const QComboBox*>(w) ||
            qobject_cast<const QAbstractSpinBox*>(w))
            buttonsLeft = std::min(buttonsLeft, w->mapTo(&main, QPoint()).x() + margins.left());
    }
    QRect other;
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (w != &companion && w != &main && w->isVisible() && w->parentWidget() == &main)
            other = w->frameGeometry();
    }
    // Never narrower than the companion can be: its label and button, whatever it shows.
    const QSize frameSize = want.expandedTo(companion.minimumSizeHint()).grownBy(margins);
    const int minimumWidth = companion.minimumSizeHint().width() + margins.left() + margins.right();
    const CompanionPlace place =
        placeCompanion({frame, avail, frameSize, std::min(minimumWidth, frameSize.width()),
                        menuBottom, buttonsLeft, other});
    if (place.mainTopLeft != frame.topLeft())
        main.move(place.mainTopLeft);
    companion.resize(place.companion.size().shrunkBy(margins));
    // A widget's position is its frame's; but a window shown and not yet framed is put by the
    // window manager with its title bar above the place asked for (openbox, mutter).
    const QPoint titleBar(0, own.isNull() && companion.isVisible() ? margins.top() : 0);
    companion.move(place.companion.topLeft() + titleBar);
}

} // namespace gui
