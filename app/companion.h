#pragma once

class QWidget;

namespace gui {

// What each window beside the main one (the preview, the exchange log) does as every viewer
// does: Esc and Ctrl+W (the system's Close keys) close it, and a screen reader reads it as a
// window, not as a pane of the main one.
void makeCompanion(QWidget& window);

} // namespace gui
