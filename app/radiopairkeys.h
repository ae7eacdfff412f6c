#pragma once

#include <QObject>

#include <array>

class QRadioButton;

namespace gui {

// The two font buttons of one part keep the keyboard of a platform radio group: Tab stops only
// at the checked one, and every arrow key moves to the other one and checks it. Qt by itself
// stops at whichever of the two had the focus last, checked or not, and moves only towards
// where the other one stands (Right from the left one, Left from the right one).
class RadioPairKeys : public QObject {
  public:
    RadioPairKeys(QRadioButton* first, QRadioButton* second, QObject* parent);

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The checked button takes Tab; with neither checked (before the window is shown) both do.
    void moveTabStop();

    std::array<QRadioButton*, 2> buttons_;
};

} // namespace gui
