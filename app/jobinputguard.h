#pragma once

#include <QObject>

class QWidget;

namespace gui {

// While a job runs, the operator's input to the main window is dropped as it arrives, as it was
// while the job held the window: a second click on "Печать" must not print a second receipt.
// Its popups (the menu, the port list) are the window's; the preview and the log are not. Text
// dragged from elsewhere is refused as it enters, and a drop that comes anyway is dropped:
// it would change the sample (and the preview) under the job that sends another one.
// It drops that input for as long as it lives.
class JobInputGuard : public QObject {
  public:
    explicit JobInputGuard(QWidget* window);

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* window_;
};

} // namespace gui
