#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QMargins>
#include <QRect>

class QWidget;

namespace gui {

// The least contrast between a text and what it stands on, light and dark themes alike.
inline constexpr double kReadableContrast = 4.5;

// The ratio of the lighter colour's relative luminance to the darker one's, each plus 0.05:
// 1 for equal colours, 21 for black on white.
double contrastRatio(const QColor& a, const QColor& b);

// The text colour for a background the program sets itself: `preferred` (the theme's text)
// where it is readable there, else black or white, whichever stands out more.
QColor textOn(const QColor& background, const QColor& preferred);

// `hue` made lighter or darker, as little as needed, to be readable on `background`: the red
// of a note stays red on a light window and on a dark one.
QColor readableOn(const QColor& background, const QColor& hue);

// A face the program draws with: on Windows the first of `windowsFamilies` the system has,
// then `installedFamily`; elsewhere `installedFamily`, a face of like metrics that the setup
// installs. Only a family that is there is named on Linux: looking up a missing one costs a
// fallback search at start.
QFont layoutFont(const QStringList& windowsFamilies, const char* installedFamily,
                 QFont::StyleHint hint, int pixelHeight);

// The fixed-pitch face of the companions (the preview's paper, the log's bytes) at the size
// given, or at the system's size for fixed-pitch text where it is 0.
QFont fixedPitchFont(int pixelHeight = 0);

// On Windows the faces Windows has for the windows' texts (Segoe UI, then Tahoma) made the
// program's own, before the system's default, which a font database may not know (wine's
// "MS Shell Dlg" falls back to a serif face); elsewhere the desktop's, as they are.
void useSystemFaces();

// The program's icon, the package's own (data/chekprint.svg), built into the program as
// pixmaps.
QIcon programIcon();

// A window's size cut down so that it fits, with the window manager's frame, into the
// screen's available area; the layout shows scroll bars where it is smaller. Where one way is
// cut, the other takes a scroll bar's width (`scrollBar`) more as far as the screen has room,
// so that the controls do not scroll that way too for the few pixels the bar covers.
QSize fittedSize(QSize want, const QMargins& frame, const QRect& available, int scrollBar = 0);

// Keeps `window` whole in its screen's available area once the window manager has framed it:
// cut down to fit (the layout scrolls) and moved in where its frame would stand out.
void keepOnScreen(QWidget& window);

// Where a companion window (the preview, the exchange log) goes so that it hides nothing of
// the main window; all rectangles are frames, in the screen's coordinates.
struct CompanionPlace {
    QPoint mainTopLeft; // the main window, moved over where that makes room
    QRect companion;
};
struct CompanionRequest {
    QRect main;       // the main window's frame
    QRect available;  // the screen's available area
    QSize want;       // the companion's frame as it would like to be
    int minimumWidth; // the narrowest it may become
    int menuBottom;   // the main window's menu bar ends here, from its top
    int buttonsLeft;  // its buttons stand from here to its right edge, from its left
    QRect other;      // another companion already shown, if any
};
// Beside the main window, on its right where there is room, else on its left; where neither
// side has room the main window moves to the screen's left edge and the companion narrows to
// what is left on its right. On a screen too narrow for both side by side the main window goes
// to the right edge and the companion stands left of its buttons, under its menu bar.
CompanionPlace placeCompanion(const CompanionRequest& r);

// placeCompanion() for real windows: `companion` (shown or not) is resized and moved, `main`
// moved where needed. Where a client cannot place its windows (Wayland), the compositor
// places the companion as a window of its own, not over the main window as its child.
void placeBeside(QWidget& companion, QWidget& main, QSize want);

} // namespace gui
