#pragma once

#include "app/Unit1.h"

#include <QTest>

// The print job runs beside the window: true once it is over and the window has shown how it
// ended, false if it is still running after `ms`.
[[nodiscard]] inline bool waitForJob(gui::TForm1& form, int ms = 20000) {
    return QTest::qWaitFor([&form] { return !form.printing(); }, ms);
}
