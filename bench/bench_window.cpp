// In the window, offscreen: one keystroke from key to updated counter, in a part of 254 and
// of 100,000 characters; and loading and saving files of growing size, to see the growth.

#include "app/Unit1.h"
#include "app/textbox.h"
#include "sample/chekfile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using gui::Dialogs;
using gui::TextBox;
using gui::TForm1;

namespace {

// Stands in for the user: opening and saving both get the path in `next` at once, and an error
// goes to stderr instead of waiting for a click.
class ScriptedDialogs final : public Dialogs {
  public:
    QString next;
    std::optional<QString> openFileName(QWidget*, const QString&, const QString&) override {
        return next;
    }
    std::optional<QString> saveFileName(QWidget*, const QString&, const QString&,
                                        const QString&) override {
        return next;
    }
    void showError(QWidget*, const QString&, const QString& text) override {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
    }
};

// Fills Memo2 with `length` characters and times keys typed at its start. Each round rubs out what
// it typed, so the text keeps its length throughout.
double keystrokeMicroseconds(TForm1& form, int length) {
    auto* memo = form.findChild<TextBox*>(QStringLiteral("Memo2"));
    // The closing CR LF counts too: 252 letters and 2 make 254. `length` must be at least 2.
    std::string text(static_cast<std::size_t>(length - 2), 'x');
    text += "\r\n";
    memo->setText(text);
    memo->setFocus();
    memo->moveCursor(QTextCursor::Start);
    const int rounds = length > 10000 ? 10 : 500;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i) {
        QTest::keyClick(memo, Qt::Key_A);
        QTest::keyClick(memo, Qt::Key_Backspace);
    }
    // A round is two keys: 500 rounds taking 20 ms are 1000 keys at 20 us each.
    const double us = static_cast<double>(timer.nsecsElapsed()) / 1000.0 / (2 * rounds);
    const auto* counter = form.findChild<QLabel*>(QStringLiteral("Label8"));
    // The text is back to its first length here, so another number means the counter did not
    // follow; the time is returned all the same.
    if (counter->text() != QString::number(length))
        std::fprintf(stderr, "counter is %s\n", qPrintable(counter->text()));
    return us;
}

} // namespace

int main(int argc, char* argv[]) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Qt picks its platform plugin while QApplication is constructed, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The widest lines that still fit the largest file the program loads (1 MiB).
    const int maxWidth = argc > 1 ? std::atoi(argv[1]) : 1000;
    TForm1 form;
    auto dialogs = std::make_unique<ScriptedDialogs>();
    // The form takes ownership below; this plain pointer is kept to set `next` before each load.
    ScriptedDialogs* scripted = dialogs.get();
    form.setDialogs(std::move(dialogs));
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;

    for (const int length : {254, 100000})
        std::printf("keystroke to counter, part of %d characters: %.1f us\n", length,
                    keystrokeMicroseconds(form, length));

    // 254 lines (the most a part can hold) of `width` characters in each of the four parts.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.chek"));
    std::printf("%10s %12s %10s %10s %12s %12s\n", "line width", "file bytes", "load ms", "save ms",
                "load ns/byte", "save ns/byte");
    // The width doubles each time, by default 125, 250, 500 and 1000. At 1000 the lines take 4 x
    // 254 x 1002 = 1,018,032 bytes, just under 1 MiB.
    for (int width = maxWidth / 8; width <= maxWidth; width *= 2) {
        sample::PartTexts parts;
        for (auto& part : parts) {
            for (int line = 0; line < sample::kMaxStoredLines; ++line)
                part += std::string(static_cast<std::size_t>(width), 'W') + "\r\n";
        }
        const std::string file = sample::writeChek(parts);
        {
            // The block ends before the timing starts, so the file is flushed and closed when the
            // form reads it.
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(file.data(), static_cast<qint64>(file.size()));
        }
        scripted->next = path;
        QElapsedTimer timer;
        timer.start();
        form.N2Click();
        QCoreApplication::processEvents(); // include the repaint that follows
        const double loadMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        // Saves over the file just loaded, as `next` is unchanged. No events are processed before
        // the time is taken, unlike for the load.
        form.N3Click();
        const double saveMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        const double bytes = static_cast<double>(file.size());
        // Milliseconds times 1e6 are nanoseconds: 10 ms for 1,000,000 bytes is 10 ns a byte. A
        // figure that holds steady from row to row means the cost grows in line with the size.
        std::printf("%10d %12zu %10.1f %10.1f %12.2f %12.2f\n", width, file.size(), loadMs, saveMs,
                    loadMs * 1e6 / bytes, saveMs * 1e6 / bytes);
    }
    return 0;
}
