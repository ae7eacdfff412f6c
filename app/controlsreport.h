#pragma once

class QWidget;

namespace gui {

// For a script that drives the window from outside, as the tests under a real X server and
// under wine do: where CHEKPRINT_CONTROLS names a file, the window writes there, each time it
// is shown or resized, its title and where each of its named controls stands, so that a script
// clicks a control by its name, not by a copy of the layout's numbers. The file, in UTF-8, one
// line each, fields apart by tabs:
//   title    the window's title
//   NAME     x  y  width  height   (the control's rectangle in the window, in pixels)
// Written whole (a new file put in place), so that a reader never sees half of it. Nothing is
// done where the variable is not set.
void reportControlsIfAsked(QWidget& window);

} // namespace gui
