#pragma once

#include "controls.h"
#include "fakedialogs.h"
#include "fakelink.h"

#include "app/Unit1.h"
#include "app/portbox.h"
#include "app/textbox.h"
#include "sample/cp1251.h"

#include <QByteArray>
#include <QColor>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QPushButton>
#include <QStringList>
#include <QTest>

#include <array>
#include <memory>
#include <string>

inline QByteArray bytes(const std::string& s) {
    return QByteArray::fromStdString(s);
}
inline std::string cp(const char* utf8) {
    return sample::utf8ToCp1251(utf8);
}

// The colours the check gives a part's box: passed, failed.
inline const QColor kLime(0, 255, 0);
inline const QColor kRed(255, 0, 0);

// The window as each of its tests starts it, one of its own for every test function and row:
// shown, printing to a fake line (tests/fakelink.h) whose pauses and clock it takes, its
// dialogs answered by the test (tests/fakedialogs.h), and none of this machine's ports in its
// port box unless a test adds them. A test program derives from it; its init() and cleanup()
// are the derived class's too.
class WindowTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

  protected:
    // The window's control by its object name (tests/controls.h).
    template <typename Control> Control* control(const char* name) const {
        return findControl<Control>(*form_, name);
    }
    // What the four counters say, parts 1 to 4.
    QStringList counters() const;
    std::array<gui::TextBox*, 4> memos() const;
    // The base colour of each part's box.
    QList<QColor> colors() const;

    std::unique_ptr<gui::TForm1> form_;
    FakeLink* link_ = nullptr;
    FakeDialogs::Shared dialogs_;
};
