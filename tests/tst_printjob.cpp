#include "defaultjob.h"
#include "fakelink.h"

#include "print/bytestream.h"
#include "print/devicecode.h"
#include "print/printjob.h"
#include "sample/receipt.h"

#include <QTest>

using print::PrintOutcome;

namespace {

print::PrintRequest defaultRequest(int brightness = 4) {
    print::PrintRequest request;
    request.portName = "COM1";
    request.brightness = brightness;
    request.parts = defaultPrintParts();
    return request;
}

// "0D 0A" as the bytes are written down in the printer's documentation.
QString spaced(const char* hexBytes) {
    return QString::fromLatin1(hexBytes).remove(u' ').toLower();
}

QString hex(const std::string& bytes) {
    return QString::fromLatin1(QByteArray::fromStdString(bytes).toHex());
}

} // namespace

class TestPrintJob : public QObject {
    Q_OBJECT
  private slots:
    void deviceCode_data() {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("shift");
        QTest::newRow("0x00-0xBF unchanged (control, Latin, Ё 0xA8, ё 0xB8)") << 0x00 << 0xBF << 0;
        QTest::newRow("0xC0-0xDF capitals А-Я to 0x80-0x9F") << 0xC0 << 0xDF << -64;
        QTest::newRow("0xE0-0xFF small letters а-я unchanged") << 0xE0 << 0xFF << 0;
    }
    void deviceCode() {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, shift);
        for (int b = first; b <= last; ++b)
            QCOMPARE(int(print::kodirowka(static_cast<unsigned char>(b))), b + shift);
    }

    void deviceCodeExamples() {
        QCOMPARE(print::kodirowka(0xE1), 0xE1); // б
        QCOMPARE(print::kodirowka(0xC1), 0x81); // Б
        QCOMPARE(print::kodirowka('\r'), '\r');
        QCOMPARE(print::kodirowka('\n'), '\n');
    }

    void defaultSampleStreamByteForByte() {
        const auto request = defaultRequest();
        const std::string stream = print::encodeJob(request.brightness, request.parts);
        QCOMPARE(stream.size(), std::size_t{2 + 2 + 17 + 2 + 72 + 2 + 18 + 2 + 96});
        QCOMPARE(hex(stream.substr(0, 21)),
                 spaced("03 04 AA 11 20 20 8E 8E 8E 20 22 8E 81 90 80 87 85 96 22 0D 0A"));
        QCOMPARE(hex(stream.substr(21, 2)), spaced("00 48"));
        QCOMPARE(hex(stream.substr(95, 20)),
                 spaced("AA 12 88 92 8E 83 20 20 20 2A 31 33 34 30 30 2E 30 30 0D 0A"));
        QCOMPARE(hex(stream.substr(115, 2)), spaced("00 60"));
    }

    void jobOrderWithTheDefaultSample() {
        FakeLink link;
        const auto request = defaultRequest();
        int connectedAfterEntries = -1;
        const PrintOutcome outcome = print::runPrintJob(link, link.pause(), request, [&] {
            connectedAfterEntries = static_cast<int>(link.log.size());
        });
        QCOMPARE(outcome.status, PrintOutcome::Status::Sent);
        QVERIFY(!outcome.error);
        QCOMPARE(connectedAfterEntries, 3); // told after the open, before the first write
        const auto block = [&](int i) { return hex(print::encodePartBlock(request.parts[i])); };
        const QStringList expected = {
            "close",
            "name COM1",
            "open",
            "write 0304" + block(0),
            "pause 150",
            "read",
            "write " + block(1),
            "pause 600",
            "read",
            "write " + block(2),
            "pause 150",
            "read",
            "write " + block(3),
            "drain",
            "close",
        };
        QCOMPARE(link.log, expected);
    }

    void brightnessCode_data() {
        QTest::addColumn<int>("brightness");
        QTest::addColumn<int>("code");
        QTest::newRow("1 sends 0x00") << 1 << 0x00;
        QTest::newRow("4 sends 0x03") << 4 << 0x03;
        QTest::newRow("8 sends 0x07") << 8 << 0x07;
    }
    void brightnessCode() {
        QFETCH(int, brightness);
        QFETCH(int, code);
        FakeLink link;
        print::runPrintJob(link, link.pause(), defaultRequest(brightness));
        QCOMPARE(int(static_cast<unsigned char>(link.written[0])), code);
        QCOMPARE(int(link.written[1]), 0x04);
    }

    void emptyPartPausesZeroAndStillWaits() {
        FakeLink link;
        auto request = defaultRequest();
        request.parts[1] = {"", false, 0};
        print::runPrintJob(link, link.pause(), request);
        QCOMPARE(link.log.mid(6, 3), (QStringList{"write 0000", "pause 0", "read"}));
    }

    void lineWithoutFinalBreakPausesLikeOneLine() {
        FakeLink link;
        auto request = defaultRequest();
        request.parts[0] = {"AB", true, 1};
        print::runPrintJob(link, link.pause(), request);
        QCOMPARE(link.log.mid(3, 2), (QStringList{"write 0304aa024142", "pause 150"}));
    }

    void portThatCannotBeOpened() {
        FakeLink link;
        link.opens = false;
        const auto outcome = print::runPrintJob(link, link.pause(), defaultRequest());
        QCOMPARE(outcome.status, PrintOutcome::Status::PortUnavailable);
        QCOMPARE(outcome.error.kind, link.error.kind); // the port's reason goes along
        QCOMPARE(link.log, (QStringList{"close", "name COM1", "open"}));
        QVERIFY(link.written.isEmpty());
    }

    void partTooLongForItsLengthByteSendsNothing() {
        FakeLink link;
        auto request = defaultRequest();
        request.parts[1].text = std::string(255, 'x'); // still fits
        QCOMPARE(print::runPrintJob(link, link.pause(), request).status,
                 PrintOutcome::Status::Sent);
        request.parts[1].text = std::string(256, 'x');
        link.log.clear();
        link.written.clear();
        const auto outcome = print::runPrintJob(link, link.pause(), request);
        QCOMPARE(outcome.status, PrintOutcome::Status::PartTooLong);
        QCOMPARE(outcome.part, 2);
        QVERIFY(!link.log.contains("open"));
        QVERIFY(link.written.isEmpty());
    }

    // A device that stops taking bytes part-way: the job stops at once, closes the port and
    // does not claim the receipt went out.
    void writeFailureStopsTheJob_data() {
        QTest::addColumn<int>("acceptedBytes");
        QTest::addColumn<int>("part");
        QTest::newRow("fails on the brightness byte") << 0 << 1;
        QTest::newRow("fails inside part 1") << 10 << 1;
        QTest::newRow("fails on part 2's font byte") << 21 << 2;
        QTest::newRow("fails on the last byte of part 4") << 212 << 4;
    }
    void writeFailureStopsTheJob() {
        QFETCH(int, acceptedBytes);
        QFETCH(int, part);
        FakeLink link;
        link.failWriteAfter = acceptedBytes;
        const auto outcome = print::runPrintJob(link, link.pause(), defaultRequest());
        QCOMPARE(outcome.status, PrintOutcome::Status::SendFailed);
        QCOMPARE(outcome.part, part);
        QCOMPARE(link.written.size(), acceptedBytes);
        QCOMPARE(link.log.mid(link.log.size() - 2), (QStringList{"write failed", "close"}));
        QVERIFY(!link.isOpen());
        QCOMPARE(outcome.error.kind, print::LinkError::Kind::Gone);
    }

    // Part 4 gets no reply: a line lost before the printer has taken its end fails the job.
    void lineLostAfterTheLastByteFailsPartFour() {
        FakeLink link;
        link.drainFails = true;
        const auto outcome = print::runPrintJob(link, link.pause(), defaultRequest());
        QCOMPARE(outcome.status, PrintOutcome::Status::SendFailed);
        QCOMPARE(outcome.part, 4);
        QCOMPARE(outcome.error.kind, print::LinkError::Kind::Gone);
        QCOMPARE(link.log.mid(link.log.size() - 2), (QStringList{"drain", "close"}));
        QVERIFY(!link.isOpen());
    }

    void lineVanishingDuringAWaitStopsTheJob() {
        FakeLink link;
        link.readFails = true;
        const auto outcome = print::runPrintJob(link, link.pause(), defaultRequest());
        QCOMPARE(outcome.status, PrintOutcome::Status::SendFailed);
        QCOMPARE(outcome.part, 1);
        QCOMPARE(link.log.last(), QStringLiteral("close"));
        QVERIFY(!link.written.contains('\xAA' + QByteArray("\x12")));
    }
};

QTEST_GUILESS_MAIN(TestPrintJob)
#include "tst_printjob.moc"
