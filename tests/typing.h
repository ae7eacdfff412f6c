#pragma once

#include <QApplication>
#include <QClipboard>
#include <QTest>

// Types text key by key, as a keyboard with any layout would; QTest::keyClicks knows only
// Latin letters.
inline void typeText(QWidget* widget, const QString& text) {
    for (const char32_t cp : text.toUcs4()) {
        const QString one = QString::fromUcs4(&cp, 1);
        const Qt::Key key = cp < 0x80 && QChar(cp).isLetter()
                                ? static_cast<Qt::Key>(QChar(cp).toUpper().unicode())
                                : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, widget, key, one, Qt::NoModifier);
    }
}

// Pastes through the clipboard with Ctrl+V, as the operator would.
inline void paste(QWidget* widget, const QString& text) {
    QApplication::clipboard()->setText(text);
    QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
}
