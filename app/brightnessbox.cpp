/*
 * Holds a spin box to whole numbers in the print range in two stages. Key presses are filtered one
 * by one, while validation only marks other text as intermediate. When Qt corrects such text,
 * fixup passes it through valueFromText, so the text shown and the value follow one rule.
 */
#include "brightnessbox.h"

#include "print/bytestream.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>

namespace gui {

namespace {

bool allowedCharacter(QChar c) {
    return c.isDigit() || c == u'+' || c == u'-' || c == QLocale().decimalPoint().front() ||
           c == u'.' || c == u',';
}

} // namespace

BrightnessBox::BrightnessBox(QWidget* parent) : QSpinBox(parent) {
    setRange(print::kMinBrightness, print::kMaxBrightness);
    setValue(print::kDefaultBrightness);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

QValidator::State BrightnessBox::validate(QString& input, int& /*pos*/) const {
    // Only typing is filtered (keyPressEvent): pasted or dropped text stands as it is, and
    // valueFromText makes of it a value in range, 1 for anything that is no whole number.
    bool whole = false;
    const int value = input.toInt(&whole);
    // Never Invalid, for the line edit would then refuse the text, a paste included.
    return whole && value >= minimum() && value <= maximum() ? QValidator::Acceptable
                                                             : QValidator::Intermediate;
}

int BrightnessBox::valueFromText(const QString& text) const {
    bool whole = false;
    // Read as 64 bits so that a number too big for int is still clamped: 3000000000 gives the
    // maximum, not the minimum.
    const qlonglong value = text.trimmed().toLongLong(&whole);
    if (!whole)
        return minimum();
    return static_cast<int>(std::clamp<qlonglong>(value, minimum(), maximum()));
}

void BrightnessBox::fixup(QString& input) const {
    input = textFromValue(valueFromText(input));
}

void BrightnessBox::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool printable = !text.isEmpty() && text.front().isPrint();
    // Enter needs its own test: its text is a control character, which isPrint() rejects, and
    // Backspace passes for just that reason.
    if (enter || (printable && !command && !allowedCharacter(text.front()))) {
        QApplication::beep();
        event->accept();
        return;
    }
    QSpinBox::keyPressEvent(event);
}

} // namespace gui
