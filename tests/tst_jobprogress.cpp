#include "fakelink.h"

#include "print/jobprogress.h"

#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

using print::JobEvent;
using print::JobProgress;
using Kind = JobEvent::Kind;

namespace {

// What the job told, and when on the test's clock (ms).
struct Told {
    Kind kind;
    int part = 0;
    int atMs = 0;
    bool ok = true;
};
using Script = std::vector<Told>;

JobProgress::Clock::time_point at(int ms) {
    return JobProgress::Clock::time_point{} + std::chrono::milliseconds(ms);
}

// Four parts of 120 bytes, of 1, 4, 1 and 6 lines. Where each step ends, in ms (a byte takes
// 1.042 ms, a line's pause 150 ms, a wait for a reply up to 1 s, the drain part 4's bytes again
// and 200 ms), and as a percent of the whole, 4737.704 ms:
//   part 1's bytes (with brightness and start)  129.208    2.73
//   its pause and wait                         1279.208   27.0006
//   part 2's bytes                             1406.332   29.68
//   its pause and wait                         3006.332   63.46
//   part 3's bytes                             3133.456   66.14
//   its pause and wait                         4283.456   90.41
//   part 4's bytes                             4410.58    93.10
//   its drain                                  4737.704  100
// The lengths are such that each weight, the two bytes before part 1 too, shows in a percent.
print::PrintRequest fourParts() {
    print::PrintRequest request;
    const int lines[] = {1, 4, 1, 6};
    for (std::size_t i = 0; i < request.parts.size(); ++i)
        request.parts[i] = {std::string(120, 'a'), false, lines[i]};
    return request;
}

} // namespace

Q_DECLARE_METATYPE(Script)

class TestJobProgress : public QObject {
    Q_OBJECT
  private slots:
    // The bar after the steps told, asked at `askMs`: each step puts it where it ends, and
    // the clock takes it on from there, up to the end of the next step the job must tell.
    void percent_data() {
        QTest::addColumn<Script>("told");
        QTest::addColumn<int>("askMs");
        QTest::addColumn<int>("expected");
        const int never = 100000;
        QTest::newRow("nothing told") << Script{} << 1000 << 0;
        QTest::newRow("open refused, long after")
            << Script{{Kind::Open, 0, 0, false}} << never << 0;
        QTest::newRow("open, at once") << Script{{Kind::Open}} << 0 << 0;
        QTest::newRow("open, 50 ms on") << Script{{Kind::Open}} << 50 << 1;
        QTest::newRow("open, long after: part 1's bytes") << Script{{Kind::Open}} << never << 2;
        QTest::newRow("block 1, 700 ms on")
            << Script{{Kind::Open}, {Kind::Block, 1, 129}} << 829 << 17;
        QTest::newRow("pausing after 1, long after: its wait")
            << Script{{Kind::Open}, {Kind::Block, 1, 129}, {Kind::Pausing, 1, 129}} << never << 27;
        QTest::newRow("wait 1, long after: part 2's bytes")
            << Script{{Kind::Open}, {Kind::Block, 1, 129}, {Kind::Wait, 1, 1279}} << never << 29;
        QTest::newRow("wait 2, long after: part 3's bytes")
            << Script{{Kind::Open}, {Kind::Wait, 2, 1279}} << never << 66;
        QTest::newRow("wait 3, long after: part 4's bytes")
            << Script{{Kind::Open}, {Kind::Wait, 3, 1279}} << never << 93;
        QTest::newRow("block 4, 230 ms on")
            << Script{{Kind::Open}, {Kind::Block, 4, 5000}} << 5230 << 97;
        QTest::newRow("block 4, long after: its drain")
            << Script{{Kind::Open}, {Kind::Block, 4, 5000}} << never << 100;
        QTest::newRow("drain") << Script{{Kind::Open}, {Kind::Drain, 4, 5000}} << 5000 << 100;
        QTest::newRow("close after a failed write")
            << Script{{Kind::Open}, {Kind::WriteFailed, 1, 10, false}, {Kind::Close, 0, 10}} << 10
            << 100;
        QTest::newRow("arrived, read and a failed write, long after: part 1's bytes")
            << Script{{Kind::Open},
                      {Kind::Arrived, 0, 0},
                      {Kind::Read, 4, 0},
                      {Kind::WriteFailed, 1, 0, false}}
            << never << 2;
        QTest::newRow("block 1 told after wait 1: no way back")
            << Script{{Kind::Open}, {Kind::Wait, 1, 1279}, {Kind::Block, 1, 1289}} << 1289 << 27;
    }
    void percent() {
        QFETCH(Script, told);
        QFETCH(int, askMs);
        QFETCH(int, expected);
        JobProgress progress(fourParts());
        for (const Told& step : told) {
            JobEvent event(step.kind);
            event.part = step.part;
            event.ok = step.ok;
            progress.add(event, at(step.atMs));
        }
        QCOMPARE(progress.percent(at(askMs)), expected);
    }

    // Full at the drain whatever the parts' lengths: the sum of the steps may divide to a hair
    // under 100 (four parts of 10 bytes and one line each: 99.99999999999999).
    void fullAtTheDrain_data() {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("lines");
        QTest::newRow("parts of 120 bytes, 1 line") << 120 << 1;
        QTest::newRow("parts of 10 bytes, 1 line") << 10 << 1;
        QTest::newRow("parts of 1 byte, 3 lines") << 1 << 3;
    }
    void fullAtTheDrain() {
        QFETCH(int, bytes);
        QFETCH(int, lines);
        print::PrintRequest request;
        for (auto& part : request.parts)
            part = {std::string(static_cast<std::size_t>(bytes), 'a'), false, lines};
        JobProgress progress(request);
        progress.add(JobEvent(Kind::Open), at(0));
        progress.add(JobEvent(Kind::Drain), at(10));
        QCOMPARE(progress.percent(at(10)), 100);
    }

    // Made before any request: nothing moves it.
    void withoutRequest() {
        JobProgress progress;
        progress.add(JobEvent(Kind::Open), at(0));
        progress.add(JobEvent(Kind::Drain), at(10));
        QCOMPARE(progress.percent(at(5000)), 0);
    }

    // A whole job as runPrintJob tells it: from 0 at the open, never back, full at the close.
    void followsAWholeJob() {
        FakeLink link;
        const auto request = fourParts();
        JobProgress progress(request);
        std::vector<int> seen;
        const print::JobObserver observer{[&](const JobEvent& e) {
                                              progress.add(e, link.time());
                                              seen.push_back(progress.percent(link.time()));
                                          },
                                          link.clock()};
        const auto outcome = print::runPrintJob(link, link.pause(), request, {}, observer);
        QCOMPARE(outcome.status, print::PrintOutcome::Status::Sent);
        QVERIFY(seen.size() > 2);
        QCOMPARE(seen.front(), 0);
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
        QCOMPARE(seen.back(), 100);
    }
};

QTEST_APPLESS_MAIN(TestJobProgress)
#include "tst_jobprogress.moc"
