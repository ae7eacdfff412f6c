/*
 * Turns a print job back into the lines its preview shows, and those lines into plain text. A
 * request is encoded to a job stream, the stream decoded to a receipt, and the receipt laid out
 * line by line. The typed text is then set beside the decoded text, and comparing the two column
 * by column gives the misprints.
 */
#include "previewtext.h"

#include "messages.h"

#include "print/jobstream.h"
#include "sample/cp1251.h"
#include "sample/receipt.h"

namespace services {

namespace {

// One mark replaces one character, so the columns of decoded and typed text still match when they
// are compared.
QString shown(std::string_view line) {
    QString s = QString::fromStdString(sample::cp1251ToUtf8(line));
    for (QChar& c : s) {
        if (!c.isPrint())
            c = QChar(u'·');
    }
    return s;
}

} // namespace

QList<PreviewLine> previewLines(const print::DecodedReceipt& receipt) {
    QList<PreviewLine> lines;
    lines.append({PreviewLine::Kind::Brightness, texts::previewBrightness(receipt.brightness),
                  false, 0, receipt.brightness});
    for (int i = 0; i < sample::kPartCount; ++i) {
        const print::PrintPart& part = receipt.parts[static_cast<std::size_t>(i)];
        lines.append({PreviewLine::Kind::Heading, texts::previewPartHeading(i + 1, part.tall),
                      part.tall, i + 1});
        for (const std::string_view line : sample::textLines(part.text))
            lines.append({PreviewLine::Kind::Paper, shown(line), part.tall, i + 1});
    }
    return lines;
}

QList<PreviewLine> previewLines(const print::PrintRequest& request) {
    return previewLines(request, print::jobStream(request));
}

QList<PreviewLine> previewLines(const print::PrintRequest& request,
                                const print::JobStream& stream) {
    // Any outcome but Sent gives a single Notice line, and nothing is decoded.
    if (stream.outcome.status != print::PrintOutcome::Status::Sent)
        return {{PreviewLine::Kind::Notice, texts::printStatus(stream.outcome)}};
    QList<PreviewLine> lines = previewLines(print::decodeJob(stream.bytes).receipt);
    // The stream keeps the line breaks, so the paper's lines are the typed ones, in order.
    for (int i = 0; i < sample::kPartCount; ++i) {
        const auto typed = sample::textLines(request.parts[static_cast<std::size_t>(i)].text);
        std::size_t n = 0;
        for (PreviewLine& line : lines) {
            // Pairs by order: the nth Paper line of a part gets its nth typed line. A line left
            // over keeps an empty `typed` and so has no misprints.
            if (line.kind == PreviewLine::Kind::Paper && line.part == i + 1 && n < typed.size())
                line.typed = shown(typed[n++]);
        }
    }
    return lines;
}

QList<std::pair<QChar, QChar>> PreviewLine::misprints() const {
    QList<std::pair<QChar, QChar>> pairs;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Past the end of `typed` the character is paired with itself to keep the index in range;
        // misprinted() is false there.
        const std::pair<QChar, QChar> pair{text[i], i < typed.size() ? typed[i] : text[i]};
        if (misprinted(i) && !pairs.contains(pair))
            pairs.append(pair);
    }
    return pairs;
}

QString previewText(const QList<PreviewLine>& lines) {
    QString out;
    for (const PreviewLine& line : lines) {
        if (line.kind != PreviewLine::Kind::Paper) {
            out += line.text + u'\n';
            continue;
        }
        // Of 18 characters, 16 stand between the marks and 2 after the right one, before the note;
        // a shorter line is padded to 16.
        out += u'|' + line.text.left(kPaperColumns).leftJustified(kPaperColumns) + u'|';
        if (line.overlong())
            out += line.text.mid(kPaperColumns) + QStringLiteral("  ") +
                   texts::previewOverlong(static_cast<int>(line.text.size()));
        if (const auto misprints = line.misprints(); !misprints.isEmpty())
            out += QStringLiteral("  ") + texts::previewMisprints(misprints);
        out += u'\n';
    }
    return out;
}

} // namespace services
