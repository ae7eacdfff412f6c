#include "ptypeer.h"
#include "tests/defaultjob.h"

#include "print/printjob.h"
#include "print/receiptdecoder.h"
#include "print/serialport.h"
#include "sample/receipt.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <sys/stat.h>
#include <thread>

using print::SerialLink;
using print::SerialPort;

namespace {

std::string name(const QString& path) {
    return path.toStdString();
}

// Answers one byte after each of parts 1 to 3, like the printer; runs beside the job.
class AnsweringPrinter {
  public:
    // Holding the line's own end open keeps the peer from seeing a hang-up between jobs, so
    // its poll sleeps until data comes.
    explicit AnsweringPrinter(PtyPeer& peer)
        : peer_(peer), held_(::open(peer.path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY)),
          thread_([this] { run(); }) {}
    ~AnsweringPrinter() {
        stop_ = true;
        thread_.join();
        ::close(held_);
    }
    AnsweringPrinter(const AnsweringPrinter&) = delete;
    AnsweringPrinter& operator=(const AnsweringPrinter&) = delete;
    int receipts() const { return receipts_; }

  private:
    void run() {
        print::ReceiptDecoder decoder;
        while (!stop_) {
            pollfd p{peer_.fd(), POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
                continue;
            unsigned char buf[256];
            const ssize_t n = ::read(peer_.fd(), buf, sizeof buf);
            for (ssize_t i = 0; i < n; ++i) {
                const auto event = decoder.feed(buf[i]);
                if (event == print::ReceiptDecoder::Event::PartDone)
                    peer_.send(QByteArray(1, '\x06'));
                else if (event == print::ReceiptDecoder::Event::ReceiptDone)
                    ++receipts_;
            }
        }
    }
    PtyPeer& peer_;
    int held_;
    std::atomic<bool> stop_{false};
    std::atomic<int> receipts_{0};
    std::thread thread_;
};

print::PrintRequest defaultRequest(const QString& port) {
    return {port.toStdString(), 4, defaultPrintParts()};
}

} // namespace

class TestSerialPort : public QObject {
    Q_OBJECT
  private slots:
    void init() { QVERIFY(peer_.emplace().ok()); }
    void cleanup() { peer_.reset(); }

    void sendsEveryByteUnaltered() {
        SerialPort port;
        port.setPortName(name(peer_->path()));
        QVERIFY(port.open());
        QVERIFY(port.isOpen());
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all += static_cast<char>(b);
        all += "\r\n\n\r"; // no CR/LF translation either way
        for (const char c : all)
            QVERIFY(port.writeByte(static_cast<std::uint8_t>(c)));
        QCOMPARE(peer_->receive(all.size()), all);
        QVERIFY(port.close());
        QVERIFY(!port.isOpen());
    }

    void replyEndsTheWaitAtOnce() {
        SerialPort port;
        port.setPortName(name(peer_->path()));
        QVERIFY(port.open());
        peer_->send("\x06\x15"); // two bytes: each ends a wait at once
        QElapsedTimer timer;
        timer.start();
        std::uint8_t b = 0;
        QCOMPARE(port.readByte(b), SerialLink::ReadResult::Byte);
        QCOMPARE(b, 0x06);
        QCOMPARE(port.readByte(b), SerialLink::ReadResult::Byte);
        QCOMPARE(b, 0x15);
        QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
    }

    void silentPrinterEndsEachWaitAfterTheInputTimeout() {
        SerialPort port;
        port.setPortName(name(peer_->path()));
        QVERIFY(port.open());
        QElapsedTimer timer;
        timer.start();
        std::uint8_t b = 0;
        QCOMPARE(port.readByte(b), SerialLink::ReadResult::TimedOut);
        const qint64 ms = timer.elapsed();
        QVERIFY2(ms >= 1000 && ms < 2500, qPrintable(QString::number(ms)));
    }

    void openEmptiesTheIncomingQueue() {
        SerialPort port;
        port.inputTimeout = std::chrono::milliseconds(100);
        port.setPortName(name(peer_->path()));
        QVERIFY(port.open());
        peer_->send("\x01");
        QVERIFY(port.close());
        QVERIFY(port.open());
        std::uint8_t b = 0;
        QCOMPARE(port.readByte(b), SerialLink::ReadResult::TimedOut);
    }

    void refusesWhatIsNoSerialPort_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing device") << "missing";
        QTest::newRow("regular file") << "file";
        QTest::newRow("directory") << "directory";
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("/dev/null") << "null";
        QTest::newRow("empty name") << "empty";
    }
    void refusesWhatIsNoSerialPort() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("port"));
        const QByteArray content = "keep me\n";
        if (kind == "file") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        } else if (kind == "directory") {
            path = dir.path();
        } else if (kind == "fifo") {
            QCOMPARE(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
        } else if (kind == "null") {
            path = QStringLiteral("/dev/null");
        } else if (kind == "empty") {
            path.clear();
        }
        SerialPort port;
        port.setPortName(name(path));
        QVERIFY(!port.open());
        QVERIFY(!port.isOpen());
        QVERIFY(port.lastError());
        QVERIFY(!port.writeByte('x'));
        if (kind == "file") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), content);
        }
    }

    void portHeldByAnotherOpenerIsRefused() {
        SerialPort first;
        SerialPort second;
        first.setPortName(name(peer_->path()));
        second.setPortName(name(peer_->path()));
        QVERIFY(first.open());
        QVERIFY(!second.open());
        QCOMPARE(second.lastError().kind, print::LinkError::Kind::Busy);
        QVERIFY(first.close());
        QVERIFY(second.open());
    }

    void peerVanishingFailsTheLine() {
        SerialPort port;
        port.setPortName(name(peer_->path()));
        QVERIFY(port.open());
        QVERIFY(port.writeByte('a'));
        peer_->hangUp();
        std::uint8_t b = 0;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(port.readByte(b), SerialLink::ReadResult::Failed);
        QVERIFY(timer.elapsed() < 500); // known at once, not after the time-out
        QVERIFY(!port.writeByte('b'));
        port.close();
        QVERIFY(!port.isOpen());
    }

    void jobOverTheRealPortStopsWhenThePeerVanishes() {
        SerialPort port;
        auto request = defaultRequest(peer_->path());
        const auto outcome = print::runPrintJob(
            port, [&](std::chrono::milliseconds) { peer_->hangUp(); }, request);
        QCOMPARE(outcome.status, print::PrintOutcome::Status::SendFailed);
        QCOMPARE(outcome.part, 1);
        QVERIFY(!port.isOpen());
    }

    void printingTwiceOpensAndClosesEachTime() {
        AnsweringPrinter printer(*peer_);
        SerialPort port;
        const auto noPause = [](std::chrono::milliseconds) {};
        const auto request = defaultRequest(peer_->path());
        for (int job = 1; job <= 2; ++job) {
            QElapsedTimer timer;
            timer.start();
            const auto outcome = print::runPrintJob(port, noPause, request);
            QCOMPARE(outcome.status, print::PrintOutcome::Status::Sent);
            QVERIFY(!port.isOpen());
            QVERIFY2(timer.elapsed() < 1000, "a reply should end each wait at once");
            QTRY_COMPARE_WITH_TIMEOUT(printer.receipts(), job, 2000);
        }
    }

  private:
    std::optional<PtyPeer> peer_;
};

QTEST_GUILESS_MAIN(TestSerialPort)
#include "tst_serialport.moc"
