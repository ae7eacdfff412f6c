#pragma once

#include "print/jobstream.h"
#include "print/printjob.h"
#include "print/receiptdecoder.h"

#include <QList>
#include <QString>

#include <utility>

namespace services {

// What the preview shows, as data and as text: the window draws it, the command line prints
// it, a screen reader reads it.

// The paper strip holds 16 characters a line.
inline constexpr int kPaperColumns = 16;

struct PreviewLine {
    enum class Kind {
        Brightness, // the brightness as a figure
        Heading,    // a part begins: its number and font
        Paper,      // one line as it comes out of the printer
        Notice,     // the job would send nothing: the job's own sentence
    };
    Kind kind = Kind::Paper;
    QString text; // Paper: the whole line, also beyond the paper's 16 characters
    bool tall = false;
    int part = 0;       // Heading, Paper: 1 to 4
    int brightness = 0; // Brightness: 1 to 8
    // Paper: the line as typed, where it is known; it differs from `text` where the printer
    // prints a character of the row 0x80..0x9F as a capital.
    QString typed{};

    bool overlong() const { return kind == Kind::Paper && text.size() > kPaperColumns; }
    bool misprinted(qsizetype column) const {
        return column < typed.size() && column < text.size() && typed[column] != text[column];
    }
    // What comes out and what was typed, each pair once, in the order of the line.
    QList<std::pair<QChar, QChar>> misprints() const;
};

// The receipt as the printer reads it from its stream: brightness, then each part's heading
// and lines. Control characters are shown as "·".
QList<PreviewLine> previewLines(const print::DecodedReceipt& receipt);
// From the bytes "Печать" would send for the request: encoded by the job, decoded again.
QList<PreviewLine> previewLines(const print::PrintRequest& request);
// The same from the stream already recorded for the request.
QList<PreviewLine> previewLines(const print::PrintRequest& request, const print::JobStream& stream);
// One line of text each, UTF-8 when written out: paper lines between "|" marks, 16 wide,
// with what does not fit behind the right mark and a note.
QString previewText(const QList<PreviewLine>& lines);

} // namespace services
