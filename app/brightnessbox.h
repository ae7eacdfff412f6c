#pragma once

#include <QSpinBox>

namespace gui {

// The print brightness, 1 to 8. Typing takes digits, signs, the decimal separator and editing
// keys; any other key, Enter among them, is refused with a beep. Pasted text is not filtered.
// A value is brought into range when the box loses the focus, and an entry that is not a whole
// number counts as 1.
class BrightnessBox : public QSpinBox {
    Q_OBJECT
  public:
    explicit BrightnessBox(QWidget* parent = nullptr);

  protected:
    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;
    void fixup(QString& input) const override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace gui
