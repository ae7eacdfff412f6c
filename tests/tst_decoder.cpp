/*
 * Checks the receipt decoder against the encoder and against hand-written bad streams. Good
 * streams are made by encodeJob and read back in two ways: byte by byte through a ReceiptDecoder,
 * whose events are noted with their offsets, and whole through decodeJob, which takes exactly one
 * receipt. The data functions supply rows to the test of the same name, and the row's columns must
 * be fetched under the names and types declared there. Each test makes its own decoder, so no
 * state passes from one to the next.
 */
#include "defaultjob.h"
#include "print/bytestream.h"
#include "print/receiptdecoder.h"
#include "sample/chekfile.h"
#include "sample/receipt.h"

#include <QDir>
#include <QFile>
#include <QTest>

using print::DecodeError;
using print::ReceiptDecoder;
using Event = print::ReceiptDecoder::Event;

// Lets the error kind be a column type in QTest::addColumn and QFETCH below.
Q_DECLARE_METATYPE(DecodeError::Kind)

namespace {

// Feeds the stream; returns the offsets of the events, as "PartDone@20".
QStringList feed(ReceiptDecoder& d, const std::string& stream) {
    QStringList events;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        // The cast keeps bytes from 0x80 on positive where char is signed. Feeding goes on after
        // an error, so later events would be listed too.
        const Event e = d.feed(static_cast<std::uint8_t>(stream[i]));
        // Indexed by the event's number, so the order here must match that of the Event enum.
        const char* names[] = {"None", "PartDone", "ReceiptDone", "Error"};
        if (e != Event::None)
            events << QStringLiteral("%1@%2").arg(names[int(e)]).arg(i);
    }
    return events;
}

// Decoding what the encoder makes gives back the texts, the fonts, the brightness and the
// printer's line counts.
void verifyRoundTrip(int brightness, const print::PrintParts& parts) {
    const std::string stream = print::encodeJob(brightness, parts);
    const print::DecodeResult r = print::decodeJob(stream);
    // Checked first, since the fields below mean something only after a successful decode; a
    // failure prints the number of the error kind.
    QVERIFY2(r.ok(), qPrintable(QString::number(int(r.error.kind))));
    QCOMPARE(r.receipt.brightness, brightness);
    QCOMPARE(r.receipt.stream, stream);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        QCOMPARE(r.receipt.parts[i].text, parts[i].text);
        QCOMPARE(r.receipt.parts[i].tall, parts[i].tall);
        // The expected count is worked out from the text, not taken from parts[i].lineCount, which
        // callers may leave at 0.
        QCOMPARE(r.receipt.parts[i].lineCount, int(sample::textLines(parts[i].text).size()));
    }
}

} // namespace

class TestDecoder : public QObject {
    Q_OBJECT
  private slots:
    void decodesTheDefaultSampleAndKnowsWhereToAnswer() {
        ReceiptDecoder d;
        const std::string stream = print::encodeJob(4, defaultPrintParts());
        // An event falls on the last byte of its part. Part 1 ends at 20: two header bytes, a font
        // byte, a length byte and 17 of text make 21. Parts 2 and 3 add 74 and 20 bytes, giving 94
        // and 114. The fourth part reports ReceiptDone in place of PartDone.
        QCOMPARE(feed(d, stream),
                 (QStringList{"PartDone@20", "PartDone@94", "PartDone@114", "ReceiptDone@212"}));
        const auto& r = d.receipt();
        QCOMPARE(r.brightness, 4);
        QCOMPARE(r.stream, stream);
        for (std::size_t i = 0; i < 4; ++i) {
            QCOMPARE(r.parts[i].tall, defaultPrintParts()[i].tall);
            QCOMPARE(r.parts[i].text, sample::defaultSample()[i]); // all capitals come back
            // The window's line counts for the default sample are the paper's.
            QCOMPARE(r.parts[i].lineCount, defaultPrintParts()[i].lineCount);
        }
        // After the last part the decoder stands between receipts, so ending the stream here is no
        // truncation.
        QVERIFY(!d.inReceipt());
        QVERIFY(!d.truncation());
    }

    void emptyPartsAndTwoReceiptsInARow() {
        ReceiptDecoder d;
        print::PrintParts empty{};
        const std::string one = print::encodeJob(1, empty);
        // Brightness 1 travels as 0x00 (4 as 0x03), then comes 0x04, then a font and a length byte
        // for each of four parts: 2 + 4 * 2 = 10. The length is given because the literal holds
        // zero bytes.
        QCOMPARE(one, std::string("\x00\x04\x00\x00\x00\x00\x00\x00\x00\x00", 10));
        // Four events a receipt, and the second begins without any reset of the decoder.
        QCOMPARE(feed(d, one + one).size(), 8);
        QCOMPARE(d.receipt().brightness, 1);
    }

    // Every sample of the reader's fuzz corpus that loads, in every font and at both ends
    // of the brightness range, with every byte value in a part besides.
    void encodedSamplesDecodeBackToThemselves_data() {
        // A path to a corpus file, or one of two special values: empty for the default sample,
        // "bytes" for the byte values.
        QTest::addColumn<QString>("file");
        const QDir corpus(QStringLiteral(FUZZ_CORPUS));
        const QStringList files = corpus.entryList(QDir::Files, QDir::Name);
        // Without this, a wrong corpus path would leave just the two built-in rows and still pass.
        QVERIFY(!files.isEmpty());
        for (const QString& f : files)
            QTest::newRow(qPrintable(f)) << corpus.filePath(f);
        QTest::newRow("default sample") << QString();
        QTest::newRow("all 256 byte values") << QStringLiteral("bytes");
    }
    void encodedSamplesDecodeBackToThemselves() {
        QFETCH(QString, file);
        sample::PartTexts texts = sample::defaultSample();
        if (file == QLatin1String("bytes")) {
            // 0x80..0x9F are no Windows-1251 capitals but the device's: the printer reads them
            // as "А".."Я" (see the next test), so they cannot come back as themselves.
            std::string all;
            for (int b = 0; b < 256; ++b) {
                if (b < 0x80 || b > 0x9F)
                    all += static_cast<char>(b);
            }
            // The 224 bytes are split so that no part passes the 255-byte limit: 0x00..0x7F,
            // 0xA0..0xDF, 0xE0..0xFF and an empty part.
            texts = {all.substr(0, 128), all.substr(128, 64), all.substr(192), {}};
        } else if (!file.isEmpty()) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // A QSKIP below ends this row alone; the other files are still tried.
            const auto loaded = sample::readChek(f.readAll().toStdString());
            if (!loaded.ok())
                QSKIP("not a sample file: the reader refuses it");
            texts = loaded.parts;
            for (const auto& t : texts) {
                if (t.size() > std::size_t(print::kMaxPartBytes))
                    QSKIP("a part over 255 bytes: the print job sends nothing");
            }
        }
        for (const int brightness : {print::kMinBrightness, print::kMaxBrightness}) {
            // Bit i of the mask makes part i tall: mask 5 sets parts[0] and parts[2]. All 16 mixes
            // are tried at each brightness.
            for (int tallMask = 0; tallMask < 16; ++tallMask) {
                print::PrintParts parts;
                for (std::size_t i = 0; i < parts.size(); ++i)
                    parts[i] = {texts[i], ((tallMask >> i) & 1) != 0, 0};
                verifyRoundTrip(brightness, parts);
                // A failed check inside verifyRoundTrip returns from that helper alone, so the
                // loops have to be stopped here.
                if (QTest::currentTestFailed())
                    return;
            }
        }
    }

    void deviceCapitalsComeBackAsCapitals() {
        // A text byte 0x81 is the device's "Б": the paper shows "Б" (0xC1), as for 0xC1 itself.
        print::PrintParts parts{};
        // The first two bytes decode alike, to 0xC1, so the original 0x81 is lost; the small
        // letter 0xE1 stays as it is.
        parts[0].text = "\x81\xC1\xE1";
        const print::DecodeResult r = print::decodeJob(print::encodeJob(4, parts));
        QVERIFY(r.ok());
        QCOMPARE(r.receipt.parts[0].text, std::string("\xC1\xC1\xE1"));
    }

    void reportsAMalformedStream_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<DecodeError::Kind>("kind");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("byte");
        // Counted from 1; 0 means the error lies in the two header bytes, before any part.
        QTest::addColumn<int>("part");
        using K = DecodeError::Kind;
        QTest::newRow("brightness code 0x08")
            << QByteArray("\x08") << K::BadBrightness << 0 << 8 << 0;
        QTest::newRow("no 0x04 after brightness")
            << QByteArray("\x03\x05") << K::NoStartByte << 1 << 5 << 0;
        QTest::newRow("font byte 0x55")
            << QByteArray("\x03\x04\x55") << K::BadFontByte << 2 << 0x55 << 1;
        // Part 1 is font 0xAA, length 1 and "X", done at offset 4, so the 0x01 at offset 5 is read
        // as the font byte of part 2.
        QTest::newRow("font byte of part 2")
            << QByteArray("\x03\x04\xAA\x01X\x01", 6) << K::BadFontByte << 5 << 1 << 2;
    }
    void reportsAMalformedStream() {
        QFETCH(QByteArray, stream);
        QFETCH(DecodeError::Kind, kind);
        QFETCH(int, offset);
        QFETCH(int, byte);
        QFETCH(int, part);
        ReceiptDecoder d;
        const QStringList events = feed(d, stream.toStdString());
        // Each row's stream ends with its bad byte, so the error must come on that byte and not
        // earlier.
        QCOMPARE(events.last(), QStringLiteral("Error@%1").arg(stream.size() - 1));
        QCOMPARE(events.size(), part == 2 ? 2 : 1); // part 1 was done before the error
        QCOMPARE(d.error().kind, kind);
        QCOMPARE(int(d.error().offset), offset);
        QCOMPARE(int(d.error().byte), byte);
        QCOMPARE(d.error().part, part);
        // A whole-stream decode reports the same.
        const print::DecodeResult whole = print::decodeJob(stream.toStdString());
        QCOMPARE(whole.error.kind, kind);
        QCOMPARE(int(whole.error.offset), offset);
    }

    void aWholeStreamIsExactlyOneReceipt_data() {
        QTest::addColumn<int>("cut"); // bytes dropped from the end; -1: one byte added
        QTest::addColumn<DecodeError::Kind>("kind");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("part");
        using K = DecodeError::Kind;
        const int size = int(print::encodeJob(4, defaultPrintParts()).size());
        QTest::newRow("whole") << 0 << K::None << 0 << 0;
        // A truncation's offset is the number of bytes that did arrive, and its part is the one
        // being awaited. The whole stream is 213 bytes, so this row expects 212 in part 4, while
        // "header only" keeps 2 bytes and expects part 1.
        QTest::newRow("last byte missing") << 1 << K::Truncated << size - 1 << 4;
        QTest::newRow("header only") << size - 2 << K::Truncated << 2 << 1;
        QTest::newRow("brightness only") << size - 1 << K::Truncated << 1 << 0;
        QTest::newRow("empty") << size << K::Truncated << 0 << 0;
        QTest::newRow("a byte behind part 4") << -1 << K::TrailingBytes << size << 0;
    }
    void aWholeStreamIsExactlyOneReceipt() {
        QFETCH(int, cut);
        QFETCH(DecodeError::Kind, kind);
        QFETCH(int, offset);
        QFETCH(int, part);
        std::string stream = print::encodeJob(4, defaultPrintParts());
        // The added 0x03 is a valid brightness code that could begin another receipt, yet
        // decodeJob must refuse it. The negative case goes first because -1 cast to size_t would
        // be a huge number.
        if (cut < 0)
            stream += '\x03';
        else
            stream.resize(stream.size() - std::size_t(cut));
        const print::DecodeResult r = print::decodeJob(stream);
        QCOMPARE(r.error.kind, kind);
        QCOMPARE(int(r.error.offset), offset);
        QCOMPARE(r.error.part, part);
    }
};

// Runs the tests without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestDecoder)
#include "tst_decoder.moc"
