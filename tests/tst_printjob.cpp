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

// A job's events as short lines, with the times of the link's clock in milliseconds.
struct Watched {
    QStringList events;
    QByteArray came; // every byte the events say came in, in order
    QByteArray read; // what was read after the last block
    print::JobObserver observer(FakeLink& link) {
        return {[this](const print::JobEvent& e) { add(e); }, link.clock()};
    }
    void add(const print::JobEvent& e) {
        using Kind = print::JobEvent::Kind;
        const auto ms = [](std::chrono::microseconds us) {
            return QString::number(us.count() / 1000);
        };
        QString line = QStringLiteral("+%1 ").arg(ms(e.at));
        switch (e.kind) {
        case Kind::Open:
            line += e.ok ? QStringLiteral("open") : QStringLiteral("open refused");
            break;
        case Kind::Block:
            line += QStringLiteral("block %1: %2").arg(e.part).arg(hex(e.bytes));
            break;
        case Kind::WriteFailed:
            line += QStringLiteral("write failed in %1 after %2").arg(e.part).arg(e.bytes.size());
            break;
        case Kind::Pausing:
            line += QStringLiteral("pause %1 ms after %2, %3 lines")
                        .arg(ms(e.duration))
                        .arg(e.part)
                        .arg(e.lines);
            break;
        case Kind::Wait: {
            const char* result[] = {"reply", "no reply", "line failed"};
            line += QStringLiteral("wait %1: %2 in %3 ms")
                        .arg(e.part)
                        .arg(QLatin1String(result[static_cast<int>(e.reply)]))
                        .arg(ms(e.duration));
            if (e.reply == print::SerialLink::ReadResult::Byte)
                line += QStringLiteral(", took %1 queued %2 ms").arg(hex(e.bytes), ms(e.queued));
            if (e.lostBefore.count() > 0)
                line += QStringLiteral(", the line gone %1 ms before it").arg(ms(e.lostBefore));
            break;
        }
        case Kind::Arrived:
            line += e.bytes.empty() ? QStringLiteral("came")
                                    : QStringLiteral("came %1").arg(hex(e.bytes));
            if (e.unlisted > 0)
                line += QStringLiteral(" and %1 counted until +%2")
                            .arg(e.unlisted)
                            .arg(ms(e.at + e.duration));
            came += QByteArray::fromStdString(e.bytes);
            break;
        case Kind::Read:
            line += QStringLiteral("read %1: %2").arg(e.part).arg(hex(e.bytes));
            if (e.unlisted > 0)
                line += QStringLiteral(", %1 of them counted only").arg(e.unlisted);
            read += QByteArray::fromStdString(e.bytes);
            break;
        case Kind::Drain:
            line += e.ok ? QStringLiteral("drained") : QStringLiteral("drain failed");
            break;
        case Kind::Close:
            line += e.ok ? QStringLiteral("closed") : QStringLiteral("close failed");
            break;
        }
        if (!e.ok && !e.error)
            line += QStringLiteral(" (no reason)");
        events << line;
    }
};

// The fake line as the serial port tells more of it: the moment it saw the line go (`lostAt`,
// ms on the line's clock), and notes that hold the first `noted` bytes and count the rest.
class PortLike final : public print::SerialLink {
  public:
    explicit PortLike(FakeLink& line) : line_(line) {}
    int lostAt = -1;
    std::size_t noted = std::size_t(-1);

    void setPortName(const std::string& name) override { line_.setPortName(name); }
    bool open() override { return line_.open(); }
    bool isOpen() const override { return line_.isOpen(); }
    bool writeByte(std::uint8_t byte) override { return line_.writeByte(byte); }
    ReadResult readByte(std::uint8_t& byte) override { return line_.readByte(byte); }
    bool drain() override { return line_.drain(); }
    std::string readWaiting() override {
        std::string bytes = line_.readWaiting();
        // What is read is what came last.
        left_.unnoted = std::min(bytes.size(), seen_ - std::min(seen_, noted));
        return bytes;
    }
    print::WaitingLeftOut waitingLeftOut() const override { return left_; }
    bool close() override { return line_.close(); }
    print::LinkError lastError() const override { return line_.lastError(); }
    bool notesArrivals() const override { return true; }
    std::vector<print::Arrival> arrivals() override {
        std::vector<print::Arrival> came = line_.arrivals();
        for (print::Arrival& a : came) {
            const std::size_t kept = std::min(a.bytes.size(), noted - std::min(seen_, noted));
            seen_ += a.bytes.size();
            a.unnoted = a.bytes.size() - kept;
            a.until = a.at;
            a.bytes.resize(kept);
        }
        return came;
    }
    std::chrono::steady_clock::time_point lastArrival() const override {
        return line_.lastArrival();
    }
    std::chrono::steady_clock::time_point lineLost() const override {
        if (lostAt < 0)
            return {};
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(lostAt));
    }

  private:
    FakeLink& line_;
    std::size_t seen_ = 0;
    print::WaitingLeftOut left_;
};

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

    // The observer is told each step as it happens, with the time since the open: the block
    // of each part, the pause as it begins, each wait with its outcome, its length and the byte
    // it took, each byte that came, and after the last block what was already waiting (read for
    // the log alone).
    void observerIsToldEveryStepInOrder() {
        FakeLink link;
        link.answers = {true, false, true};
        link.replyAfter = std::chrono::milliseconds(40);
        link.waiting = QByteArray("\x15", 1);
        const auto request = defaultRequest();
        Watched watched;
        const auto outcome =
            print::runPrintJob(link, link.pause(), request, {}, watched.observer(link));
        QCOMPARE(outcome.status, PrintOutcome::Status::Sent);
        const auto block = [&](int i) { return hex(print::encodePartBlock(request.parts[i])); };
        QCOMPARE(watched.events, (QStringList{
                                     "+0 open",
                                     "+0 block 1: 0304" + block(0),
                                     "+0 pause 150 ms after 1, 1 lines",
                                     "+190 wait 1: reply in 40 ms, took 06 queued 0 ms",
                                     "+190 came 06",
                                     "+190 block 2: " + block(1),
                                     "+190 pause 600 ms after 2, 4 lines",
                                     "+1790 wait 2: no reply in 1000 ms",
                                     "+1790 block 3: " + block(2),
                                     "+1790 pause 150 ms after 3, 1 lines",
                                     "+1980 wait 3: reply in 40 ms, took 06 queued 0 ms",
                                     "+1980 came 06",
                                     "+1980 block 4: " + block(3),
                                     "+1980 drained",
                                     "+1980 came 15",
                                     "+1980 read 4: 15",
                                     "+1980 closed",
                                 }));
        // One byte read in each wait, and the waiting bytes once, after the drain, no earlier.
        QCOMPARE(link.log.mid(link.log.size() - 4),
                 (QStringList{"write " + block(3), "drain", "read waiting", "close"}));
        QCOMPARE(link.log.count(QStringLiteral("read")), 3);
    }

    // A byte is told when it came, not when a wait took it: during a pause, during a wait, or
    // late, after its wait had given up; in time order with the steps, and each wait says how
    // long the byte it took had waited in the queue.
    void eachByteIsToldWhenItCame() {
        FakeLink link;
        link.answers = {};
        link.arrive = {
            {9, QByteArray("\x06")}, {1160, QByteArray("\x08")}, {1200, QByteArray("\x07")}};
        const auto request = defaultRequest();
        Watched watched;
        print::runPrintJob(link, link.pause(), request, {}, watched.observer(link));
        const auto block = [&](int i) { return hex(print::encodePartBlock(request.parts[i])); };
        QCOMPARE(watched.events.mid(0, 14),
                 (QStringList{
                     "+0 open",
                     "+0 block 1: 0304" + block(0),
                     "+0 pause 150 ms after 1, 1 lines",
                     "+9 came 06",
                     "+150 wait 1: reply in 0 ms, took 06 queued 141 ms",
                     "+150 block 2: " + block(1),
                     "+150 pause 600 ms after 2, 4 lines",
                     "+1160 wait 2: reply in 410 ms, took 08 queued 0 ms",
                     "+1160 came 08",
                     "+1160 block 3: " + block(2),
                     "+1160 pause 150 ms after 3, 1 lines",
                     "+1200 came 07",
                     "+1310 wait 3: reply in 0 ms, took 07 queued 110 ms",
                     "+1310 block 4: " + block(3),
                 }));
        QCOMPARE(link.log.count(QStringLiteral("read")), 3); // one byte a wait, as before
    }

    // A loopback plug or an echoing terminal: each byte comes back as it goes out, each wait
    // takes the next byte sent, and the rest of the stream is read after the last block.
    void anEchoComesBackAsItGoesOut() {
        FakeLink link;
        link.echoes = true;
        Watched watched;
        print::runPrintJob(link, link.pause(), defaultRequest(), {}, watched.observer(link));
        QCOMPARE(watched.came, link.written);
        QCOMPARE(watched.read, link.written.mid(3));
        QCOMPARE(watched.events.filter(QStringLiteral(" wait ")),
                 (QStringList{"+150 wait 1: reply in 0 ms, took 03 queued 150 ms",
                              "+750 wait 2: reply in 0 ms, took 04 queued 750 ms",
                              "+900 wait 3: reply in 0 ms, took aa queued 900 ms"}));
        // Each block's echo right behind it.
        const auto block = [](int i) {
            return hex(print::encodePartBlock(defaultPrintParts()[std::size_t(i)]));
        };
        const qsizetype second = watched.events.indexOf("+150 block 2: " + block(1));
        QCOMPARE(watched.events.value(second + 1), "+150 came " + block(1));
    }

    // What the observer hears of a job that does not run to its end.
    void observerOfAJobCutShort_data() {
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("failWriteAfter");
        QTest::addColumn<bool>("readFails");
        QTest::addColumn<bool>("drainFails");
        QTest::addColumn<QStringList>("tail");
        QTest::newRow("port refused")
            << false << -1 << false << false << QStringList{"+0 open refused"};
        QTest::newRow("write fails after 25 of 95 bytes in part 2")
            << true << 25 << false << false
            << QStringList{"+152 block 2: 00485c5c", "+152 write failed in 2 after 4",
                           "+152 closed"};
        QTest::newRow("line lost in the first wait")
            << true << -1 << true << false
            << QStringList{"+0 pause 150 ms after 1, 1 lines", "+450 wait 1: line failed in 300 ms",
                           "+450 closed"};
        QTest::newRow("line lost before part 4's end")
            << true << -1 << false << true
            << QStringList{"+906 block 4: " + hex(print::encodePartBlock(defaultPrintParts()[3])),
                           "+906 drain failed", "+906 closed"};
    }
    void observerOfAJobCutShort() {
        QFETCH(bool, opens);
        QFETCH(int, failWriteAfter);
        QFETCH(bool, readFails);
        QFETCH(bool, drainFails);
        QFETCH(QStringList, tail);
        FakeLink link;
        link.opens = opens;
        link.failWriteAfter = failWriteAfter;
        link.readFails = readFails;
        link.drainFails = drainFails;
        link.replyAfter = std::chrono::milliseconds(2);
        Watched watched;
        print::runPrintJob(link, link.pause(), defaultRequest(), {}, watched.observer(link));
        QCOMPARE(watched.events.mid(watched.events.size() - tail.size()), tail);
        QVERIFY(!link.log.contains(QStringLiteral("read waiting"))); // only after a whole job
    }

    // A hang-up is told when the port saw the line go: one in the pause is found by the wait
    // after it, told at that moment with how long before the wait it was; one in the wait ends
    // it there. A link that cannot tell has it told as the wait ends.
    void aHangUpIsToldWhenThePortSawIt_data() {
        QTest::addColumn<int>("lostAt");
        QTest::addColumn<QStringList>("tail");
        QTest::newRow("at +100, in the pause after part 1")
            << 100
            << QStringList{"+0 pause 150 ms after 1, 1 lines",
                           "+100 wait 1: line failed in 0 ms, the line gone 50 ms before it",
                           "+450 closed"};
        QTest::newRow("at +350, 200 ms into the wait")
            << 350
            << QStringList{"+0 pause 150 ms after 1, 1 lines", "+350 wait 1: line failed in 200 ms",
                           "+450 closed"};
        QTest::newRow("a link that cannot tell")
            << -1
            << QStringList{"+0 pause 150 ms after 1, 1 lines", "+450 wait 1: line failed in 300 ms",
                           "+450 closed"};
    }
    void aHangUpIsToldWhenThePortSawIt() {
        QFETCH(int, lostAt);
        QFETCH(QStringList, tail);
        FakeLink line;
        line.readFails = true; // 300 ms into the wait, as the line found it gone
        PortLike port(line);
        port.lostAt = lostAt;
        Watched watched;
        print::runPrintJob(port, line.pause(), defaultRequest(), {}, watched.observer(line));
        QCOMPARE(watched.events.mid(watched.events.size() - tail.size()), tail);
    }

    // Past what the port notes of a job its bytes are counted, not held: the counts that come
    // one after another are told as one, from its first byte to its last, until it spans a
    // second or a step is told; the read after part 4 says how many of its bytes were counted
    // only.
    void bytesPastThePortsNotesAreToldAsCounts() {
        FakeLink line;
        line.answers = {};
        line.arrive = {{100, QByteArray("AB")},
                       {200, QByteArray("C")},
                       {1300, QByteArray("D")},
                       {1400, QByteArray("E")}};
        PortLike port(line);
        port.noted = 2;
        auto request = defaultRequest();
        request.parts[0].lineCount = 10; // a pause of 1.5 s
        Watched watched;
        print::runPrintJob(port, line.pause(), request, {}, watched.observer(line));
        QCOMPARE(watched.events.mid(2, 6),
                 (QStringList{"+0 pause 1500 ms after 1, 10 lines", "+100 came 4142",
                              "+200 came and 2 counted until +1300",
                              "+1400 came and 1 counted until +1400",
                              "+1500 wait 1: reply in 0 ms, took 41 queued 1400 ms",
                              "+1500 block 2: " + hex(print::encodePartBlock(request.parts[1]))}));
        QCOMPARE(watched.events.filter(QStringLiteral(" read ")),
                 QStringList{"+2250 read 4: 4445, 2 of them counted only"});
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
