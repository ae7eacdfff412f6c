#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

// A control of `window` by its object name, as the layout and the accessibility tree name it
// ("Memo1", "Button5", "StatusPanel"): tests reach the window's controls this way only, so that
// a change of the window's members or layout touches no test. A name the window lacks, or a
// control of another kind, ends the test program there, naming what was asked for.
template <typename Control> Control* findControl(const QObject& window, const char* name) {
    auto* found = window.findChild<Control*>(QString::fromLatin1(name));
    if (!found)
        qFatal("the window has no %s named \"%s\"", Control::staticMetaObject.className(), name);
    return found;
}
