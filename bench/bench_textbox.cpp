// One keystroke in our text box against its floor, a bare QPlainTextEdit of the same width and
// font wrapping at the widget's width, and the same keystroke in part 2 of the window (key to
// updated counter): a part of 254 characters, 100,000 characters in lines of 16, and the
// longest single line the loader accepts. Offscreen; each key is typed and
// rubbed out again at the start of the text, and the events it posts are taken, so that the
// layout and the repaint it causes are counted.
//   bench_textbox [FLOOR_LIMIT]   the floor is measured only up to FLOOR_LIMIT characters
//                                 (default 200,000: with one line of 1 MB it takes minutes a key)

#include "app/Unit1.h"
#include "app/textbox.h"

#include "services/files.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <string>

using gui::TextBox;
using gui::TForm1;

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 153;

QFont boxFont() {
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(11);
    return font;
}

// Milliseconds a keystroke, typed and rubbed out `rounds` times.
double perKey(QPlainTextEdit& box, int rounds) {
    box.setFocus();
    box.moveCursor(QTextCursor::Start);
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i) {
        QTest::keyClick(&box, Qt::Key_A);
        QCoreApplication::processEvents();
        QTest::keyClick(&box, Qt::Key_Backspace);
        QCoreApplication::processEvents();
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e6 / (2.0 * rounds);
}

int roundsFor(std::size_t characters) {
    return characters > 500000 ? 2 : characters > 10000 ? 10 : 500;
}

} // namespace

int main(int argc, char* argv[]) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::size_t floorLimit = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200000;

    struct Case {
        const char* name;
        std::string text;
    };
    std::string lines;
    while (lines.size() < 100000)
        lines += "0123456789ABCDEF\r\n";
    // One line as long as a file the loader takes can hold: the file's limit less its count
    // line, its closing line and three empty parts.
    const auto longest = static_cast<std::size_t>(services::kMaxSampleFileBytes) - 16;
    const Case cases[] = {
        {"254 characters", std::string(252, 'x') + "\r\n"},
        {"100,000 characters in lines of 16", lines},
        {"one line of 4,096", std::string(4096, 'x') + "\r\n"},
        {"one line of 16,384", std::string(16384, 'x') + "\r\n"},
        {"one line of 65,536", std::string(65536, 'x') + "\r\n"},
        {"one line of the longest file loaded", std::string(longest, 'x') + "\r\n"},
    };
    TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    auto* memo2 = form.findChild<TextBox*>(QStringLiteral("Memo2"));
    const auto* label8 = form.findChild<QLabel*>(QStringLiteral("Label8"));
    std::printf("%-38s %11s %11s %11s %11s %7s\n", "text", "characters", "window ms", "box ms",
                "floor ms", "box/floor");
    for (const Case& c : cases) {
        memo2->setText(c.text);
        const double windowMs = perKey(*memo2, roundsFor(c.text.size()));
        if (label8->text() != QString::number(c.text.size()))
            std::fprintf(stderr, "counter is %s\n", qPrintable(label8->text()));
        memo2->setText({});

        TextBox ours;
        ours.setFont(boxFont());
        ours.resize(kWidth, kHeight);
        ours.show();
        ours.setText(c.text);
        if (!QTest::qWaitForWindowExposed(&ours))
            return 1;
        const double oursMs = perKey(ours, roundsFor(c.text.size()));
        ours.hide();

        double floorMs = 0;
        if (c.text.size() <= floorLimit) {
            QPlainTextEdit bare;
            bare.setFont(boxFont());
            bare.resize(kWidth, kHeight);
            bare.setLineWrapMode(QPlainTextEdit::WidgetWidth);
            bare.show();
            bare.setPlainText(
                QString::fromLatin1(c.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
            if (!QTest::qWaitForWindowExposed(&bare))
                return 1;
            floorMs = perKey(bare, roundsFor(c.text.size()));
        }
        if (floorMs > 0)
            std::printf("%-38s %11zu %11.3f %11.3f %11.3f %7.2f\n", c.name, c.text.size(), windowMs,
                        oursMs, floorMs, oursMs / floorMs);
        else
            std::printf("%-38s %11zu %11.3f %11.3f %11s\n", c.name, c.text.size(), windowMs, oursMs,
                        "(not run)");
    }
    // A pasted line of a megabyte, cut as a loaded one would be: a keystroke in what stays.
    memo2->setText({});
    QGuiApplication::clipboard()->setText(QString(1 << 20, u'x'));
    memo2->setFocus();
    QTest::keyClick(memo2, Qt::Key_V, Qt::ControlModifier);
    QCoreApplication::processEvents();
    const std::string pasted = memo2->text();
    const double pastedMs = perKey(*memo2, roundsFor(pasted.size()));
    std::printf("%-38s %11zu %11.3f (of 1,048,576 pasted)\n", "a pasted 1 MB line", pasted.size(),
                pastedMs);
    return 0;
}
