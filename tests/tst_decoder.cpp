#include "print/bytestream.h"
#include "sample/receipt.h"
#include "tests/defaultjob.h"
#include "tools/receiptdecoder.h"

#include <QTest>

using tools::ReceiptDecoder;
using Event = tools::ReceiptDecoder::Event;

namespace {

// Feeds the stream; returns the offsets of the events, as "PartDone@20".
QStringList feed(ReceiptDecoder& d, const std::string& stream) {
    QStringList events;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        const Event e = d.feed(static_cast<std::uint8_t>(stream[i]));
        const char* names[] = {"None", "PartDone", "ReceiptDone", "Error"};
        if (e != Event::None)
            events << QStringLiteral("%1@%2").arg(names[int(e)]).arg(i);
    }
    return events;
}

} // namespace

class TestDecoder : public QObject {
    Q_OBJECT
  private slots:
    void decodesTheDefaultSampleAndKnowsWhereToAnswer() {
        ReceiptDecoder d;
        const std::string stream = print::encodeJob(4, defaultPrintParts());
        QCOMPARE(feed(d, stream),
                 (QStringList{"PartDone@20", "PartDone@94", "PartDone@114", "ReceiptDone@212"}));
        const auto& r = d.receipt();
        QCOMPARE(r.brightness, 4);
        QCOMPARE(r.stream, stream);
        for (std::size_t i = 0; i < 4; ++i) {
            QCOMPARE(r.parts[i].tall, defaultPrintParts()[i].tall);
            QCOMPARE(r.parts[i].text, sample::defaultSample()[i]); // all capitals come back
        }
        QVERIFY(!d.inReceipt());
        const QString shown = QString::fromStdString(tools::renderReceipt(r, 1, false));
        QVERIFY(shown.contains(QStringLiteral("В|   ООО \"ОБРАЗЕЦ\"")));
        QVERIFY(shown.contains(QStringLiteral(" |      СПАСИБО")));
    }

    void emptyPartsAndTwoReceiptsInARow() {
        ReceiptDecoder d;
        print::PrintParts empty{};
        const std::string one = print::encodeJob(1, empty);
        QCOMPARE(one, std::string("\x00\x04\x00\x00\x00\x00\x00\x00\x00\x00", 10));
        QCOMPARE(feed(d, one + one).size(), 8);
        QCOMPARE(d.receipt().brightness, 1);
    }

    void reportsAMalformedStream_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QString>("error");
        QTest::newRow("brightness code 0x08") << QByteArray("\x08") << "код яркости 0x08";
        QTest::newRow("no 0x04 after brightness") << QByteArray("\x03\x05") << "ожидался 0x04";
        QTest::newRow("font byte 0x55") << QByteArray("\x03\x04\x55") << "байт шрифта 0x55";
        QTest::newRow("font byte of part 2")
            << QByteArray("\x03\x04\xAA\x01X\x01", 6) << "2 часть, байт шрифта 0x01";
    }
    void reportsAMalformedStream() {
        QFETCH(QByteArray, stream);
        QFETCH(QString, error);
        ReceiptDecoder d;
        const QStringList events = feed(d, stream.toStdString());
        QCOMPARE(events.size(), stream.endsWith('\x01') && stream.size() == 6 ? 2 : 1);
        QVERIFY(events.last().startsWith("Error"));
        QVERIFY2(QString::fromStdString(d.error()).contains(error), d.error().c_str());
    }
};

QTEST_GUILESS_MAIN(TestDecoder)
#include "tst_decoder.moc"
