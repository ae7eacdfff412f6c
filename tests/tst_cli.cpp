// The command line: its exit statuses and messages as one table, its stream against the print
// job's, its preview, which arguments ask for the window, and the real program without a
// display printing to the virtual printer. What it shares with the window is tested beside
// the window (tst_window_cli), so this links no widget.

#include "clirun.h"
#include "defaultpreview.h"
#include "fakelink.h"
#include "filehelpers.h"
#include "ptypeer.h"
#include "virtualprinter.h"

#include "cli/cli.h"
#include "print/bytestream.h"
#include "sample/chekfile.h"
#include "sample/cp1251.h"
#include "sample/receipt.h"
#include "services/exchangelog.h"
#include "services/files.h"
#include "services/messages.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <link.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The virtual printer for one receipt on `link`, keeping what it receives in `stream`; back
// once it says it is waiting. `options`: how it answers.
bool startPrinter(QProcess& printer, const QString& link, const QString& stream,
                  const QStringList& options = {}) {
    return !startVirtualPrinter(printer, stream, QStringList{"--link", link} + options).isEmpty();
}

QByteArray readRaw(const QByteArray& path) {
    QByteArray content(64 * 1024, '\0');
    const int fd = ::open(path.constData(), O_RDONLY);
    const ssize_t n = fd >= 0 ? ::read(fd, content.data(), content.size()) : -1;
    ::close(fd);
    return n < 0 ? QByteArray("<unreadable>") : content.left(n);
}

// The exchange log's lines of one kind ("→", "←"): their times in milliseconds and their bytes.
struct LogLines {
    QList<int> ms;
    QByteArray bytes;
};
LogLines logLines(const QString& log, const QString& sign) {
    static const QRegularExpression line(QStringLiteral("^\\+(\\d+)\\.(\\d{3}) (\\S) (.*)$"),
                                         QRegularExpression::MultilineOption);
    LogLines found;
    for (auto it = line.globalMatch(log); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(3) != sign)
            continue;
        found.ms << m.captured(1).toInt() * 1000 + m.captured(2).toInt();
        found.bytes += QByteArray::fromHex(m.captured(4).toLatin1());
    }
    return found;
}

// How much of an ELF library the loader maps: up to the end of its last loaded segment.
qsizetype loadedSize(const QByteArray& library) {
    ElfW(Ehdr) header{};
    std::memcpy(&header, library.constData(), sizeof header);
    qsizetype end = 0;
    for (int i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment{};
        std::memcpy(&segment, library.constData() + header.e_phoff + i * sizeof segment,
                    sizeof segment);
        if (segment.p_type == PT_LOAD)
            end = std::max(end, qsizetype(segment.p_offset + segment.p_filesz));
    }
    return end;
}

const QString kSent = QStringLiteral("СОМ порт подключен.\nЧек направлен на печать.\n");
const QString kAnswered =
    texts::verdict(services::LinkVerdict(services::LinkVerdict::Kind::Answered), {}) + u'\n';

// The environment of a session without any display: no X, no Wayland, no platform named.
QProcessEnvironment headless() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString());
    return env;
}

} // namespace

class TestCli : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        sample_ = file("default.chek",
                       QByteArray::fromStdString(sample::writeChek(sample::defaultSample())));
        const sample::PartTexts other{sample::utf8ToCp1251("ИТОГ 1\r\nб Б ё Ё\r\n"),
                                      "x\r\n",
                                      {},
                                      "ABCDEFGHIJKLMNOPQRSTUV\r\n"}; // longer than the paper
        other_ = file("other.chek", QByteArray::fromStdString(sample::writeChek(other)));
        sample::PartTexts tooLong{std::string(256, 'A'), {}, {}, {}};
        tooLong_ = file("toolong.chek", QByteArray::fromStdString(sample::writeChek(tooLong)));
        bad_ = file("bad.chek", "abc\r\n");
        huge_ = file("huge.chek", QByteArray(2 * 1024 * 1024, '1'));
    }

    // Every way a command ends: the status, and what its message names.
    void exitStatusAndMessage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("portOpens");
        QTest::addColumn<int>("failWriteAfter");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message"); // in standard error; empty: nothing there
        const QString s = sample_;
        const auto row = [](const char* name, const QStringList& args, int status,
                            const QString& message, bool opens = true, int failAfter = -1) {
            QTest::newRow(name) << args << opens << failAfter << status << message;
        };
        row("print", {"--print", s}, 0, {});
        row("dump", {"--dump", s, "--brightness", "8", "--tall", "2,4"}, 0, {});
        row("preview", {"--preview", s, "--tall="}, 0, {});
        row("list ports", {"--list-ports"}, 0, {});
        row("help wins over the rest", {"--dump", "--help", "--bogus"}, 0, {});
        row("version", {"--version"}, 0, {});
        row("no command", {"--brightness", "4"}, 64, "--print, --dump");
        row("two files, no command", {"a.chek", "b.chek"}, 64, "«b.chek»");
        row("unknown option", {"--print", s, "--bogus"}, 64, "«--bogus»");
        row("brightness 0", {"--dump", s, "--brightness", "0"}, 64, "яркость «0»");
        row("brightness 9", {"--print", s, "--brightness=9"}, 64, "яркость «9»");
        row("brightness 4.5", {"--print", s, "--brightness", "4.5"}, 64, "яркость «4.5»");
        row("part 5", {"--print", s, "--tall", "1,5"}, 64, "«5» не номер части");
        row("part 0", {"--dump", s, "--tall", "0"}, 64, "«0» не номер части");
        // What was typed is quoted as typed, even where it looks like a placeholder.
        row("brightness %2", {"--dump", s, "--brightness", "%2"}, 64,
            "яркость «%2» не число от 1 до 8.");
        row("part %1", {"--preview", s, "--tall", "1,%1"}, 64,
            "«%1» не номер части: части от 1 до 4.");
        row("brightness without a value", {"--dump", s, "--brightness"}, 64, "--brightness");
        row("empty port", {"--print", s, "--port="}, 64, "параметру --port нужно значение.");
        row("empty brightness", {"--dump", s, "--brightness="}, 64,
            "параметру --brightness нужно значение.");
        row("empty output", {"--dump", s, "--output", ""}, 64,
            "параметру --output нужно значение.");
        row("--print=, no file", {"--print="}, 64, "для --print нужен файл образца");
        row("--dump=, no file", {"--dump=", "--tall", "2"}, 64, "для --dump нужен файл образца");
        row("--preview, empty file name", {"--preview", ""}, 64,
            "для --preview нужен файл образца");
        row("two commands", {"--dump", s, "--print"}, 64, "--dump и --print");
        row("port with dump", {"--dump", s, "--port", "COM2"}, 64, "--port не относится к --dump");
        row("output with print", {"--print", s, "--output", "x"}, 64, "--output");
        row("log with dump", {"--dump", s, "--log", "x"}, 64, "--log не относится к --dump");
        row("empty log", {"--print", s, "--log="}, 64, "параметру --log нужно значение.");
        row("no sample file", {"--print"}, 64, "нужен файл образца");
        row("two sample files", {"--print", s, s}, 64, "лишний аргумент");
        row("list ports with a file", {"--list-ports", s}, 64, "лишний аргумент");
        row("malformed file", {"--print", bad_}, 65, "'abc' is not a valid integer value.");
        const QString tooLong =
            texts::printStatus({print::PrintOutcome::Status::PartTooLong, 1, {}});
        row("part over 255 characters", {"--dump", tooLong_}, 65, tooLong);
        row("part over 255 characters, preview", {"--preview", tooLong_}, 65, tooLong);
        row("part over 255 characters, print", {"--print", tooLong_}, 65, tooLong);
        row("file too large for a sample", {"--preview", huge_}, 65, "больше 1024 КБ");
        // A line of the longest a sample file may hold is loaded (then refused by the job), one
        // character more is no sample.
        const auto oneLine = [&](const char* name, int length) {
            return file(name,
                        "2\r\n" + QByteArray(length, 'x') + "\r\n\r\n1\r\n\r\n1\r\n\r\n1\r\n\r\n");
        };
        row("a line of 8,192 characters", {"--dump", oneLine("line8192.chek", 8192)}, 65, tooLong);
        row("a line of 8,193 characters", {"--dump", oneLine("line8193.chek", 8193)}, 65,
            "строка 2 длиннее 8192 символов");
        row("missing file", {"--print", dir_.filePath("none.chek")}, 66,
            "«" + dir_.filePath("none.chek") + "»: нет такого файла");
        row("folder", {"--dump", dir_.path()}, 66, "это папка");
        row("port will not open", {"--print", s, "--port", "COM7"}, 69,
            texts::printStatus({print::PrintOutcome::Status::PortUnavailable, 0, FakeLink::gone()}),
            false);
        row("send fails", {"--print", s}, 74,
            texts::printStatus({print::PrintOutcome::Status::SendFailed, 2, FakeLink::gone()}),
            true, 30);
        row("output cannot be written", {"--dump", s, "--output", dir_.filePath("no/such")}, 73,
            "«" + dir_.filePath("no/such") + "»");
    }
    void exitStatusAndMessage() {
        QFETCH(QStringList, args);
        QFETCH(bool, portOpens);
        QFETCH(int, failWriteAfter);
        QFETCH(int, status);
        QFETCH(QString, message);
        FakeLink link;
        link.opens = portOpens;
        link.failWriteAfter = failWriteAfter;
        const CliRun r = runCli(args, link);
        QVERIFY2(r.status == status, qPrintable(QString::number(r.status) + ": " + r.err));
        if (message.isEmpty()) {
            QCOMPARE(r.err, QString());
            QVERIFY(!r.out.isEmpty());
        } else {
            QVERIFY2(r.err.startsWith(QLatin1String("chekprint: ")), qPrintable(r.err));
            QVERIFY2(r.err.contains(message), qPrintable(r.err));
        }
        if (status == 64)
            QVERIFY(r.err.endsWith(texts::seeHelp() + u'\n'));
        if (status != 0 && status != 69 && status != 74)
            QVERIFY2(!link.log.contains(QStringLiteral("open")), "nothing may reach the port");
    }

    // "--dump" writes what "--print" sends, with the same options, and "--print" reports
    // as the window does.
    void dumpIsWhatPrintSends_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("default sample, defaults") << sample_ << QStringList();
        QTest::newRow("brightness 1, all normal")
            << sample_ << QStringList{"--brightness", "1", "--tall", ""};
        QTest::newRow("other sample, all tall")
            << other_ << QStringList{"--brightness=8", "--tall=4,3,2,1"};
    }
    void dumpIsWhatPrintSends() {
        QFETCH(QString, file);
        QFETCH(QStringList, options);
        FakeLink printLink;
        const CliRun printed =
            runCli(QStringList{"--print", file, "--port", "ttyUSB3"} + options, printLink);
        QCOMPARE(printed.status, 0);
        QCOMPARE(QString::fromUtf8(printed.out), kSent + kAnswered);
        QCOMPARE(printLink.log.first(), QStringLiteral("close"));
        QVERIFY(printLink.log.contains(QStringLiteral("name ttyUSB3")));

        FakeLink unused;
        const CliRun dumped = runCli(QStringList{"--dump", file} + options, unused);
        QCOMPARE(dumped.status, 0);
        QCOMPARE(dumped.out, printLink.written);
        QVERIFY(unused.log.isEmpty()); // no port is touched

        const QString out = dir_.filePath("stream.bin");
        QCOMPARE(runCli(QStringList{"--dump", file, "--output", out} + options, unused).status, 0);
        QCOMPARE(readFile(out), printLink.written);
    }

    void printPausesByLinesAndDefaultsAsAtStart() {
        FakeLink link;
        QCOMPARE(runCli({"--print", sample_}, link).status, 0);
        // COM1, brightness 4, parts 1 and 3 tall, 1 + 4 + 1 lines of pauses: the window's job.
        QCOMPARE(link.log.mid(0, 3), (QStringList{"close", "name COM1", "open"}));
        QCOMPARE(link.log.filter(QStringLiteral("pause")),
                 (QStringList{"pause 150", "pause 600", "pause 150"}));
        QCOMPARE(link.written.left(3), QByteArray("\x03\x04\xAA"));
    }

    // "--log" writes the exchange log where it says, standard error for "-" (line by line as
    // the job goes), also for a job that failed, whose log ends with the status. Neither the
    // log nor a log that could not be written changes the exit status: the receipt went out or
    // it did not.
    void printWritesTheExchangeLog_data() {
        QTest::addColumn<QString>("log"); // DIR: the test's folder
        QTest::addColumn<int>("failWriteAfter");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("last"); // the log's last line begins so
        QTest::newRow("a file, sent") << "DIR/log.txt" << -1 << 0 << "Принтер ответил";
        QTest::newRow("standard error, sent") << "-" << -1 << 0 << "Принтер ответил";
        QTest::newRow("a file, the line lost in part 2")
            << "DIR/failed.txt" << 30 << 74 << "Сбой передачи на СОМ порт (2 часть)";
    }
    void printWritesTheExchangeLog() {
        QFETCH(QString, log);
        QFETCH(int, failWriteAfter);
        QFETCH(int, status);
        QFETCH(QString, last);
        log.replace(QLatin1String("DIR"), dir_.path());
        FakeLink link;
        link.failWriteAfter = failWriteAfter;
        const CliRun r = runCli({"--print", sample_, "--log", log}, link);
        QCOMPARE(r.status, status);
        const QString text = log == QLatin1String("-") ? r.err : QString::fromUtf8(readFile(log));
        QVERIFY2(
            text.startsWith(QStringLiteral("Журнал обмена с принтером: порт COM1 (/dev/ttyS0), ")),
            qPrintable(text));
        QVERIFY2(text.section(u'\n', -2, -2).startsWith(last), qPrintable(text));
        QCOMPARE(logLines(text, QStringLiteral("→")).bytes, link.written);
        if (status == 0 && log != QLatin1String("-"))
            QCOMPARE(r.err, QString());
    }

    // The log's target is taken before the port is opened: one that will not do is refused,
    // and nothing is sent; nothing waits on it. The sample by any name, a terminal (the
    // printer's own port too) and a FIFO nobody reads never get the log.
    void theLogsTargetIsTakenBeforeThePort_data() {
        QTest::addColumn<QString>("target"); // DIR: the test's folder; SAMPLE: the sample; PORT
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said"); // what standard error begins with, for a refusal
        const QString sample = QStringLiteral("журнал обмена не пишется в файл образца");
        const QString terminal = QStringLiteral("журнал обмена не пишется на терминал или порт");
        QTest::newRow("the sample") << "SAMPLE" << 64 << sample;
        QTest::newRow("a symbolic link to the sample") << "DIR/symlink.chek" << 64 << sample;
        QTest::newRow("a hard link to the sample") << "DIR/hardlink.chek" << 64 << sample;
        QTest::newRow("the printer's own port") << "PORT" << 64 << terminal;
        QTest::newRow("/dev/tty") << "/dev/tty" << 64 << terminal;
        QTest::newRow("a FIFO nobody reads")
            << "DIR/unread.fifo" << 73
            << "журнал обмена не записать в «DIR/unread.fifo»: этот "
               "канал никто не читает. Чек не отправлен";
        QTest::newRow("a FIFO with its reader") << "DIR/read.fifo" << 0 << "";
        QTest::newRow("standard error") << "-" << 0 << "";
        QTest::newRow("a new file") << "DIR/new.txt" << 0 << "";
        QTest::newRow("/dev/full")
            << "/dev/full" << 73 << "журнал обмена не записать в «/dev/full»: на диске нет места";
        QTest::newRow("a folder") << "DIR" << 73 << "журнал обмена не записать в «DIR»: это папка";
        QTest::newRow("a folder that is not there")
            << "DIR/none/log.txt" << 73
            << "журнал обмена не записать в «DIR/none/log.txt»: нет такого файла или папки";
    }
    void theLogsTargetIsTakenBeforeThePort() {
        QFETCH(QString, target);
        QFETCH(int, status);
        QFETCH(QString, said);
        const QString sampleCopy = dir_.filePath(QStringLiteral("log-sample.chek"));
        QFile::remove(sampleCopy);
        QVERIFY(QFile::copy(sample_, sampleCopy));
        const QByteArray sampleBefore = readFile(sampleCopy);
        PtyPeer port;
        QVERIFY(port.ok());
        const auto named = [&](QString s) {
            return s.replace(QLatin1String("SAMPLE"), sampleCopy)
                .replace(QLatin1String("PORT"), port.path())
                .replace(QLatin1String("DIR"), dir_.path());
        };
        target = named(target);
        said = named(said);
        const QByteArray native = QFile::encodeName(target);
        // Only what this test makes in its own folder is made anew; the sample and the devices
        // are used as they are.
        if (QFileInfo(target).absolutePath() == dir_.path() && target != sampleCopy)
            ::unlink(native.constData());
        int reader = -1; // a FIFO's reader, there before the program and read after it
        if (target.endsWith(QLatin1String("symlink.chek")))
            QVERIFY(QFile::link(sampleCopy, target));
        if (target.endsWith(QLatin1String("hardlink.chek")))
            QCOMPARE(::link(QFile::encodeName(sampleCopy).constData(), native.constData()), 0);
        if (target.endsWith(QLatin1String(".fifo")))
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        if (QFileInfo(target).fileName() == QLatin1String("read.fifo"))
            reader = ::open(native.constData(), O_RDONLY | O_NONBLOCK);

        FakeLink link;
        QElapsedTimer took;
        took.start();
        const CliRun r =
            runCli({"--print", sampleCopy, "--port", port.path(), "--log", target}, link);
        QVERIFY2(took.elapsed() < 5000, "the log's target held the program");
        QByteArray fromFifo;
        if (reader >= 0) {
            fromFifo = QByteArray(64 * 1024, '\0');
            fromFifo.truncate(std::max<qsizetype>(
                0, ::read(reader, fromFifo.data(), std::size_t(fromFifo.size()))));
            ::close(reader);
        }
        QCOMPARE(readFile(sampleCopy), sampleBefore);
        QVERIFY2(r.status == status, qPrintable(r.err));
        if (status != 0) {
            QVERIFY2(r.err.startsWith(QStringLiteral("chekprint: ") + said), qPrintable(r.err));
            QCOMPARE(link.log, QStringList()); // the port was never opened
            QCOMPARE(r.out, QByteArray());
            return;
        }
        QCOMPARE(r.out, (kSent + kAnswered).toUtf8());
        const QString text = target == QLatin1String("-") ? r.err
                             : reader >= 0                ? QString::fromUtf8(fromFifo)
                                                          : QString::fromUtf8(readFile(target));
        QVERIFY2(text.startsWith(QStringLiteral("Журнал обмена с принтером: порт ")),
                 qPrintable(text));
        QVERIFY2(text.endsWith(kAnswered), qPrintable(text));
    }

    // A reader that never reads holds no receipt: with standard output, or standard error with
    // the live log on it, a pipe already full (its 64 KiB unread), the printer still gets every
    // byte of the receipt, and the command, which waits for the pipe only once the receipt is
    // out, ends at once at SIGTERM, its signals its own again.
    void aReaderThatDoesNotReadHoldsNoReceipt_data() {
        QTest::addColumn<int>("full"); // the descriptor that is the full pipe
        QTest::addColumn<QStringList>("options");
        QTest::newRow("standard output") << 1 << QStringList{};
        QTest::newRow("standard error with the live log") << 2 << QStringList{"--log", "-"};
    }
    void aReaderThatDoesNotReadHoldsNoReceipt() {
        QFETCH(int, full);
        QFETCH(QStringList, options);
        QProcess printer;
        const QString link = dir_.filePath("printer-full-pipe");
        const QString stream = dir_.filePath("full-pipe.bin");
        QFile::remove(stream);
        QVERIFY(startPrinter(printer, link, stream));
        int pipe[2] = {-1, -1};
        QCOMPARE(::pipe2(pipe, O_NONBLOCK | O_CLOEXEC), 0);
        const QByteArray filler(4096, 'x');
        while (::write(pipe[1], filler.constData(), std::size_t(filler.size())) > 0) {
        }
        QCOMPARE(errno, EAGAIN);
        // Full, and blocking again for the writer, as a shell's pipe is.
        QCOMPARE(::fcntl(pipe[1], F_SETFL, 0), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], 3);
        // Through a shell, as a pipeline starts it, which says the command's pid and then its
        // status (143: ended by SIGTERM): this test's own process may reap a child of its own.
        const QString pidFile = dir_.filePath("full-pipe.pid");
        const QString statusFile = dir_.filePath("full-pipe.status");
        QFile::remove(pidFile);
        QFile::remove(statusFile);
        const char* const script =
            "fd=$1; shift; if [ $fd = 1 ]; then \"$@\" >&3 & else \"$@\" 2>&3 & fi; exec 3>&-; "
            "echo $! > \"$0.pid\"; wait $!; echo $? > \"$0.status\"";
        QList<QByteArray> args{"sh",
                               "-c",
                               script,
                               QFile::encodeName(dir_.filePath("full-pipe")),
                               QByteArray::number(full),
                               CHEKPRINT,
                               "--print",
                               QFile::encodeName(sample_),
                               "--port",
                               QFile::encodeName(link)};
        for (const QString& option : options)
            args << option.toUtf8();
        std::vector<char*> argv;
        for (QByteArray& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        QByteArrayList envBytes;
        for (const QString& entry : headless().toStringList())
            envBytes << entry.toUtf8();
        std::vector<char*> envp;
        for (QByteArray& entry : envBytes)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        // The signals as a shell leaves them to the programs it starts: none blocked, each at
        // its default.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t shell = -1;
        const int spawned =
            ::posix_spawnp(&shell, "sh", &actions, &attributes, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(pipe[1]);
        QCOMPARE(spawned, 0);
        FakeLink unused;
        const QByteArray sent = runCli({"--dump", sample_}, unused).out;
        QTRY_COMPARE_WITH_TIMEOUT(readFile(stream), sent, 15000);
        const pid_t pid = readFile(pidFile).trimmed().toInt();
        QVERIFY(pid > 0);
        QVERIFY(!QFile::exists(statusFile)); // still waiting for its reader
        QCOMPARE(::kill(pid, SIGTERM), 0);
        QTRY_COMPARE_WITH_TIMEOUT(readFile(statusFile).trimmed(), QByteArray("143"), 5000);
        ::close(pipe[0]);
        QVERIFY(printer.state() == QProcess::NotRunning || printer.waitForFinished(5000));
    }

    // A descriptor named as the log's file or the stream's output keeps the shell's promise:
    // `>> history` appends to the history, never replaces it; a file named by its path is
    // replaced whole, as before.
    void aDescriptorNamedAsAFileIsWrittenThrough_data() {
        QTest::addColumn<QStringList>("args"); // SAMPLE, PORT
        QTest::addColumn<QString>("written");  // what must follow the history: LOG or DUMP
        QTest::newRow("--log /dev/stdout")
            << QStringList{"--print", "SAMPLE", "--port", "PORT", "--log", "/dev/stdout"} << "LOG";
        QTest::newRow("--log /proc/self/fd/1")
            << QStringList{"--print", "SAMPLE", "--port", "PORT", "--log", "/proc/self/fd/1"}
            << "LOG";
        QTest::newRow("--output /dev/fd/1")
            << QStringList{"--dump", "SAMPLE", "--output", "/dev/fd/1"} << "DUMP";
    }
    void aDescriptorNamedAsAFileIsWrittenThrough() {
        QFETCH(QStringList, args);
        QFETCH(QString, written);
        QProcess printer;
        const QString link = dir_.filePath("printer-append");
        const QString stream = dir_.filePath("append.bin");
        QFile::remove(stream);
        if (written == QLatin1String("LOG"))
            QVERIFY(startPrinter(printer, link, stream));
        const QString history = dir_.filePath("history.txt");
        QFile::remove(history);
        const QByteArray before("an earlier job\n");
        {
            QFile f(history);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(before);
        }
        for (QString& arg : args)
            arg.replace(QLatin1String("SAMPLE"), sample_).replace(QLatin1String("PORT"), link);
        QProcess program;
        program.setProcessEnvironment(headless());
        program.setStandardOutputFile(history, QIODevice::Append);
        program.start(QStringLiteral(CHEKPRINT), args);
        QVERIFY(program.waitForFinished(15000));
        QVERIFY2(program.exitCode() == 0, program.readAllStandardError().constData());
        const QByteArray after = readFile(history);
        QVERIFY2(after.startsWith(before), after.left(200).constData());
        FakeLink unused;
        if (written == QLatin1String("DUMP")) {
            QCOMPARE(after.mid(before.size()), runCli({"--dump", sample_}, unused).out);
            return;
        }
        const QString rest = QString::fromUtf8(after.mid(before.size()));
        // The status lines and the log, in the one file, the earlier job kept before them.
        QVERIFY2(rest.contains(QStringLiteral("СОМ порт подключен.\n")), qPrintable(rest));
        QVERIFY2(rest.contains(QStringLiteral("Журнал обмена с принтером: порт ")),
                 qPrintable(rest));
        QVERIFY(printer.waitForFinished(5000));
    }

    // A command killed in the middle of a job leaves no half-made file beside its log: the
    // log's replacement is made when the log is saved, after the job.
    void aKilledJobLeavesNoReplacementBehind() {
        QProcess printer;
        const QString link = dir_.filePath("printer-killed");
        const QString stream = dir_.filePath("killed.bin");
        QFile::remove(stream);
        QVERIFY(startPrinter(printer, link, stream, {"--silent"}));
        const QDir folder(dir_.filePath("killed-log"));
        QVERIFY(folder.mkpath(QStringLiteral(".")));
        QProcess program;
        program.setProcessEnvironment(headless());
        program.start(QStringLiteral(CHEKPRINT), {"--print", sample_, "--port", link, "--log",
                                                  folder.filePath(QStringLiteral("log.txt"))});
        QVERIFY(program.waitForStarted(5000));
        // In the job: the port has said it is connected.
        QByteArray said;
        const auto saidSoFar = [&] {
            said += program.readAllStandardOutput();
            return said;
        };
        QTRY_VERIFY_WITH_TIMEOUT(saidSoFar().startsWith("СОМ порт подключен."), 5000);
        program.kill();
        QVERIFY(program.waitForFinished(5000));
        QCOMPARE(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        printer.kill();
        printer.waitForFinished(5000);
    }

    // The real program against a table of peers on the line, the virtual printer in its guises
    // (its line at 9600 baud, as a cable's), and the program's own arguments beside the port: the
    // verdict follows the status lines and ends the log, whose bytes are those of --dump; the
    // printer got them byte for byte whatever it did, and the exit status is 0 whatever the
    // replies. `words`: those of the four the verdict holds; `said`: what else it must say.
    void printTellsWhatTheRepliesSay_data() {
        QTest::addColumn<QStringList>("printer");
        QTest::addColumn<QStringList>("program");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("said");
        const QStringList noReply{"не ответил"};
        const QStringList late{"с опозданием"};
        const QStringList lateAndNone{"не ответил", "с опозданием"};
        const QStringList echo{"эхо"};
        const auto row = [](const char* name, const QStringList& printer, const QStringList& words,
                            const QString& said, const QStringList& program = {}) {
            QTest::newRow(name) << printer << program << words << said;
        };
        row("a prompt printer, each reply in its pause", {}, {"в порядке"},
            QRegularExpression::escape(kAnswered.trimmed()));
        row("a silent printer", {"--silent"}, noReply, "^Принтер не ответил ни на одну часть");
        row("some parts: 1 and 3", {"--answer", "1,3"}, noReply,
            "^Принтер ответил на 1 и 3 части, но не ответил на 2 часть");
        row("late: 1.2 s after each part, reading on", {"--delay", "1200"}, lateAndNone,
            "с опозданием: на 1 часть через 1,\\d\\d с после начала ожидания.*вовремя — на 2 "
            "часть; не ответил на 3 часть, пока порт был открыт");
        row("late: 1.5 s after each part, one part at a time", {"--slow", "1500"}, lateAndNone,
            "с опозданием: на 1 часть через 1,\\d\\d с, на 2 часть через 1,\\d\\d с после "
            "начала ожидания.*не ответил на 3 часть");
        // Its three replies come together, a byte's time apart, in part 3's wait: to the line
        // they are one answer of three bytes, and no reply to parts 1 and 2.
        row("late: 3 s after part 1, the others behind it", {"--delay", "3000,0,0"}, noReply,
            "^Принтер ответил на 3 часть, но не ответил на 1 и 2 части.*не одним байтом, а "
            "несколькими: лишних 2 байта");
        // Part 2 comes 1.15 s after part 1 (its wait, its pause): the reply reaches the port
        // while the printer has had about 20 of part 2's 74 bytes, so it answers part 1 only.
        row("late: part 1 only, 1.15 s after it, into part 2 on the line",
            {"--answer", "1", "--delay", "1150"}, lateAndNone,
            "^Принтер ответил с опозданием: на 1 часть через 1,\\d\\d с после начала "
            "ожидания.*не ответил на 2 и 3 части");
        row("several bytes a part: 3 a reply", {"--reply-bytes", "3"}, {},
            "на 1, 2 и 3 части, но не одним байтом, а несколькими: лишних 6 байт \\(после 1 "
            "части — 2, после 2 части — 2, после 3 части — 2\\)");
        // Each pair comes as its part has crossed the line, the second byte 1 ms behind the
        // first: one reply with a byte too many, however close part 3 follows part 2's pair.
        row("several bytes a part: 2 to parts 2 and 3, none to part 1",
            {"--answer", "2,3", "--reply-bytes", "2"}, noReply,
            "^Принтер ответил на 2 и 3 части, но не ответил на 1 часть.*2 байта \\(после 2 "
            "части — 1, после 3 части — 1\\)");
        row("garbage: a byte of noise every 40 ms", {"--noise", "40"}, {},
            "с линии шли и байты сверх ответов");
        row("garbage at line speed (960 bytes a second) beside a reply to each part",
            {"--noise", "1", "--answer", "1,2,3"}, {},
            "^После 1, 2 и 3 частей байты пришли вовремя, но с линии шли и байты сверх ответов, "
            "всё время печати: .*среди них не различить");
        row("garbage at 330 bytes a second beside a reply to each part",
            {"--noise", "3", "--answer", "1,2,3"}, {},
            "^После 1, 2 и 3 частей байты пришли вовремя, но с линии шли и байты сверх ответов, "
            "всё время печати: .*среди них не различить");
        // Brightness 7 is the code 06, the reply byte: the one 06 after part 1 is its reply.
        row("brightness 7 (06 first), a reply to part 1 alone", {"--answer", "1"}, noReply,
            "^Принтер ответил на 1 часть, но не ответил на 2 и 3 части", {"--brightness", "7"});
        // The port as the system leaves it, echo on: 06 at the open must not come back to the
        // printer as "^F" in front of the receipt (the check of the stream below).
        row("a byte at the open (06), the port in the system's settings", {"--at-open", "06"},
            {"в порядке"},
            "^Принтер ответил на 1, 2 и 3 части.*Ещё до начала чека в порт пришёл 1 байт");
        row("a login prompt 1.5 s into the job",
            {"--silent", "--say",
             "1500,\\r\\nDebian GNU/Linux 12 shop ttyS0\\r\\n\\r\\nshop login: "},
            {}, "приглашение входа в систему \\(«login:»\\).*ответов принтера нет");
        // Brightness 6 is the code 05, ENQ: a terminal program sends its answerback.
        row("a terminal's answerback (Minicom2.8) to the ENQ of brightness 6",
            {"--silent", "--answerback", "Minicom2.8"}, {}, "терминал.*ответов принтера нет",
            {"--brightness", "6"});
        row("a whole echo", {"--echo"}, echo,
            "^Из порта вернулись те же байты, что ушли в него \\(эхо\\).*ответов принтера нет");
        row("a partial echo: the first 30 bytes", {"--echo-first", "30"}, echo,
            "часть того, что ушло в него \\(эхо\\): 30 из 213 байт");
        row("a partial echo: the first byte alone", {"--echo-first", "1"}, echo,
            "часть того, что ушло в него \\(эхо\\): 1 из 213 байт");
        row("a terminal's cooked echo", {"--cooked-echo"}, echo,
            "изменённые так, как их меняет терминал \\(эхо: .*линия терминала");
        row("an echo and a reply to each part", {"--echo", "--answer", "1,2,3"}, echo,
            "\\(эхо\\).*кроме эха принтер ответил на 1, 2 и 3 части");
    }
    // The verdict reads the times the bytes came. On a machine so loaded that the virtual
    // printer's sending or the program's reading is held up past the gap that parts one burst
    // from the next, the line carries another trace than the row's, and its verdict differs:
    // such a run is tried again, twice at most. Every other check holds in each run.
    void printTellsWhatTheRepliesSay() {
        QFETCH(QStringList, printer);
        QFETCH(QStringList, program);
        QFETCH(QStringList, words);
        QFETCH(QString, said);
        const auto fits = [&](const QString& verdict) {
            if (!verdict.contains(QRegularExpression(said)))
                return false;
            for (const QString word : {"в порядке", "не ответил", "с опозданием", "эхо"}) {
                if (verdict.contains(word) != words.contains(word))
                    return false;
            }
            return true;
        };
        constexpr int kRuns = 3;
        QString verdict;
        for (int run = 1; run <= kRuns; ++run) {
            printWithVerdict(printer, program, verdict);
            if (QTest::currentTestFailed() || fits(verdict))
                return;
            if (run < kRuns)
                qWarning("run %d of %d gave another verdict: %s", run, kRuns, qPrintable(verdict));
        }
        QVERIFY2(fits(verdict), qPrintable(verdict));
    }

    // A terminal line as socat makes one (pty,echo=1 with the settings of each row, its end held
    // open, as a terminal program or a login holds it): its echo is the stream as such a line
    // gives it back (a "^C" for 03, a "^Q" for 11 once ixon is off, a CR kept once icrnl is),
    // and the verdict says so, rather than "в порядке", and finds no printer in what came.
    void aTerminalLineOfSocatIsAnEcho_data() {
        QTest::addColumn<QString>("settings");
        for (const char* settings :
             {"echo=1,icanon=1", "echo=1,icanon=1,ixon=0", "echo=1,icanon=1,echoctl=0",
              "echo=1,icanon=1,icrnl=0", "raw,echo=1"})
            QTest::newRow(settings) << QString::fromLatin1(settings);
    }
    void aTerminalLineOfSocatIsAnEcho() {
        QFETCH(QString, settings);
        const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
        if (socat.isEmpty())
            QSKIP("socat is not installed");
        const QString ends[] = {dir_.filePath("cooked0"), dir_.filePath("cooked1")};
        QProcess pair;
        const QByteArray told = startSocatPair(pair, socat, "pty,raw,echo=0,link=" + ends[0],
                                               "pty," + settings + ",link=" + ends[1]);
        const int held = ::open(QFile::encodeName(ends[1]).constData(), O_RDWR | O_NOCTTY);
        QVERIFY2(held >= 0, told.constData());
        QProcess program;
        program.setProcessEnvironment(headless());
        program.start(QStringLiteral(CHEKPRINT), {"--print", sample_, "--port", ends[0]});
        QVERIFY(program.waitForFinished(15000));
        ::close(held);
        pair.terminate();
        pair.waitForFinished(5000);
        const QString verdict =
            QString::fromUtf8(program.readAllStandardOutput()).section(u'\n', 2, 2);
        QVERIFY2(verdict.startsWith(QStringLiteral("Из порта вернулись отправленные байты, "
                                                   "изменённые так, как их меняет терминал (эхо")),
                 qPrintable(verdict));
        QVERIFY2(verdict.contains(QStringLiteral("ответов принтера нет")), qPrintable(verdict));
        QVERIFY2(!verdict.contains(QStringLiteral("принтер ответил"), Qt::CaseInsensitive),
                 qPrintable(verdict));
        QVERIFY(!verdict.contains(QStringLiteral("в порядке")));
    }

    // SIGTERM, SIGINT or SIGHUP in the middle of a job wait until the receipt is whole and the
    // command has said what became of it; then they end it, as they would have at once.
    void aSignalDuringAJobWaitsForTheReceipt_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void aSignalDuringAJobWaitsForTheReceipt() {
        QFETCH(int, signal);
        QProcess printer;
        const QString link = dir_.filePath("printer-signal");
        const QString stream = dir_.filePath("signal.bin");
        QFile::remove(stream);
        QVERIFY(startPrinter(printer, link, stream, {"--silent"}));
        const QString log = dir_.filePath("signal.txt");
        QProcess program;
        program.setProcessEnvironment(headless());
        program.start(QStringLiteral(CHEKPRINT),
                      {"--print", sample_, "--port", link, "--log", log});
        QVERIFY(program.waitForStarted(5000));
        const QString device = QFileInfo(link).canonicalFilePath();
        const auto holds = [&] {
            for (const QFileInfo& fd :
                 QDir(QStringLiteral("/proc/%1/fd").arg(program.processId())).entryInfoList())
                if (fd.symLinkTarget() == device)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(holds(), 5000);
        ::kill(pid_t(program.processId()), signal);
        QVERIFY(program.waitForFinished(15000));
        QCOMPARE(program.exitStatus(), QProcess::CrashExit); // the signal's own end, afterwards
        FakeLink unused;
        QCOMPARE(readFile(stream), runCli({"--dump", sample_}, unused).out);
        QVERIFY(QString::fromUtf8(readFile(log)).contains(QStringLiteral("Принтер не ответил")));
        QVERIFY(printer.waitForFinished(5000));
    }

    // The log's times are the line's: each reply stands where the printer's own clock put it,
    // counted from the first byte each side, within 50 ms. The printer answers 800 ms after
    // each part, longer than any pause (600 ms after part 2), so each reply comes while its
    // wait runs, not before it (which the log shows as "ожидание взяло байт, пришедший через 0
    // мс").
    void theLogsTimesAreThePrintersOwn() {
        PtyPeer line;
        QVERIFY(line.ok());
        const AnsweringPrinter printer(line.fd(), -1, {}, {}, std::chrono::milliseconds(800));
        const QString log = dir_.filePath("times.txt");
        QProcess program;
        program.setProcessEnvironment(headless());
        program.start(QStringLiteral(CHEKPRINT),
                      {"--print", sample_, "--port", line.path(), "--log", log});
        QVERIFY(program.waitForFinished(15000));
        QCOMPARE(program.exitCode(), 0);
        const QString text = QString::fromUtf8(readFile(log));
        const LogLines sent = logLines(text, QStringLiteral("→"));
        const LogLines read = logLines(text, QStringLiteral("←"));
        const auto replies = printer.replies();
        QCOMPARE(read.ms.size(), 3);
        QCOMPARE(int(replies.size()), 3);
        QVERIFY(printer.firstByte());
        for (int i = 0; i < 3; ++i) {
            const auto peer = std::chrono::duration_cast<std::chrono::milliseconds>(
                replies[std::size_t(i)] - *printer.firstByte());
            const int logged = read.ms[i] - sent.ms[0];
            QVERIFY2(std::abs(logged - int(peer.count())) <= 50,
                     qPrintable(QStringLiteral("reply %1: log %2 ms, printer %3 ms\n")
                                    .arg(i + 1)
                                    .arg(logged)
                                    .arg(peer.count()) +
                                text));
        }
    }

    // The text preview: each part's heading and its lines on the paper strip, 16 characters
    // inside it and what does not fit behind it with its length, for the options given.
    void previewIsThePaperAsText_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("expected");
        QTest::newRow("default sample, defaults")
            << sample_ << QStringList()
            << QStringLiteral("Яркость печати: 4\n") + kDefaultPreviewParts;
        QTest::newRow("other sample, a long line, part 2 tall, brightness 6")
            << other_ << QStringList{"--tall", "2", "--brightness", "6"}
            << QStringLiteral("Яркость печати: 6\n"
                              "1 часть чека, шрифт обычный\n"
                              "|ИТОГ 1          |\n"
                              "|б Б ё Ё         |\n"
                              "2 часть чека, шрифт высокий\n"
                              "|x               |\n"
                              "3 часть чека, шрифт обычный\n"
                              "4 часть чека, шрифт обычный\n"
                              "|ABCDEFGHIJKLMNOP|QRSTUV  ← 22 символа, на бумаге не более 16\n");
    }
    void previewIsThePaperAsText() {
        QFETCH(QString, file);
        QFETCH(QStringList, options);
        QFETCH(QString, expected);
        FakeLink link;
        const CliRun shown = runCli(QStringList{"--preview", file} + options, link);
        QCOMPARE(shown.status, 0);
        QCOMPARE(QString::fromUtf8(shown.out), expected);
        QVERIFY(link.log.isEmpty()); // no port is touched
    }

    // A port that is not there is answered as in the window: with the ports that are.
    void aMissingPortNamesThePortsPresent() {
        FakeLink link;
        link.opens = false;
        link.error.kind = print::LinkError::Kind::NotFound;
        link.error.path = "/dev/ttyUSB0";
        const CliRun r =
            runCli({"--print", sample_, "--port", "ttyUSB0"}, link,
                   {{"COM1", "/dev/ttyS0", true}, {"COM2", {}, false}, {"ttyACM0", {}, true}});
        QCOMPARE(r.status, 69);
        const print::PrintOutcome outcome{print::PrintOutcome::Status::PortUnavailable, 0,
                                          link.error};
        QCOMPARE(r.err,
                 QStringLiteral("chekprint: ") +
                     texts::printStatus(outcome, {"COM1", "ttyACM0"}, texts::Advice::CommandLine) +
                     u'\n');
        // There is no list to choose from here: the advice names the command that lists them.
        QVERIFY2(
            r.err.contains(QStringLiteral("(COM1, ttyACM0); их описания: chekprint --list-ports.")),
            qPrintable(r.err));
        QVERIFY(texts::printStatus(outcome, {"COM1"}).contains(QStringLiteral("из списка")));
    }

    void listsThePortsWithTheirDescriptions() {
        FakeLink link;
        const CliRun r =
            runCli({"--list-ports"}, link,
                   {{"COM1", {}}, {"ttyUSB0", "FTDI FT232R USB UART (0403:6001) A9XYZ"}});
        QCOMPARE(r.out, QByteArray("COM1\nttyUSB0\tFTDI FT232R USB UART (0403:6001) A9XYZ\n"));
    }

    void windowOrCommandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("window");
        QTest::addColumn<QString>("file");
        QTest::newRow("nothing") << QStringList{} << true << QString();
        QTest::newRow("a file") << QStringList{"Образец.chek"} << true << "Образец.chek";
        QTest::newRow("a file beginning with -")
            << QStringList{"--", "-x.chek"} << true << "-x.chek";
        const QString cp1251 = services::fromNativeBytes("obr\xe0zec.chek"); // from a Windows stick
        QTest::newRow("a file named in Windows-1251") << QStringList{cp1251} << true << cp1251;
        QTest::newRow("an option") << QStringList{"--help"} << false << QString();
        QTest::newRow("two files") << QStringList{"a.chek", "b.chek"} << false << QString();
        QTest::newRow("dump") << QStringList{"--dump", "a.chek"} << false << QString();
    }
    void windowOrCommandLine() {
        QFETCH(QStringList, args);
        QFETCH(bool, window);
        QFETCH(QString, file);
        std::vector<QByteArray> raw{"chekprint"};
        for (const QString& a : args)
            raw.push_back(services::toNativeBytes(a));
        std::vector<const char*> argv;
        argv.reserve(raw.size());
        for (const QByteArray& a : raw)
            argv.push_back(a.constData());
        QCOMPARE(cli::wantsWindow(int(argv.size()), argv.data()), window);
        if (window) {
            QCOMPARE(cli::windowFile(args), file);
            // As main() takes it from argv: byte for byte.
            QCOMPARE(cli::windowFile(cli::arguments(int(argv.size()), argv.data()).mid(1)), file);
        }
    }

    // Names reach the real program from the shell byte for byte: a Windows-1251 name opens
    // its file, an output is made under its own name, and a name with control characters is
    // shown escaped, on one line. Arguments as printf's %b reads them; DIR: the test's folder.
    void namesFromTheShell_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");    // in standard error; empty: nothing there
        QTest::addColumn<QByteArray>("written"); // the output's name in DIR
        QTest::newRow("a sample file named in Windows-1251")
            << QStringList{"--dump", "DIR/obr\\xe0zec.chek", "--output", "DIR/out.bin"} << 0
            << QString() << QByteArray("out.bin");
        QTest::newRow("an output named with 0xFF")
            << QStringList{"--dump", "DIR/default.chek", "--output", "DIR/out\\xff.bin"} << 0
            << QString() << QByteArray("out\xff.bin");
        QTest::newRow("a missing file with ESC and a line break")
            << QStringList{"--preview", "DIR/no\\e[2J\\nname.chek"} << 66
            << "chekprint: Не удалось прочитать файл «DIR/no\\x1B[2J\\nname.chek»: нет такого "
               "файла или папки.\n"
            << QByteArray();
        QTest::newRow("a port with ESC and a line break")
            << QStringList{"--print", "DIR/default.chek", "--port", "DIR/\\e[2J\\nport"} << 69
            << "Невозможно подключить СОМ порт. Устройства DIR/\\x1B[2J\\nport нет" << QByteArray();
    }
    void namesFromTheShell() {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QByteArray, written);
        const QByteArray dir = QFile::encodeName(dir_.path());
        const RawFile sample(dir + "/obr\xe0zec.chek", readFile(sample_));
        QVERIFY(sample.made);
        const RawFile output(dir + '/' + written, {});
        for (QString& a : args)
            a.replace(QLatin1String("DIR"), dir_.path());
        QProcess program;
        program.setProcessEnvironment(headless());
        program.start(QStringLiteral("bash"),
                      QStringList{"-c",
                                  "p=$1; shift; a=(); for x; do a+=(\"$(printf %b \"$x\")\"); "
                                  "done; exec \"$p\" \"${a[@]}\"",
                                  "bash", CHEKPRINT} +
                          args);
        QVERIFY(program.waitForFinished(15000));
        const QByteArray err = program.readAllStandardError();
        QVERIFY2(program.exitCode() == status, err.constData());
        if (message.isEmpty()) {
            QCOMPARE(err, QByteArray());
            FakeLink unused;
            QCOMPARE(readRaw(output.path), runCli({"--dump", sample_}, unused).out);
            return;
        }
        QVERIFY2(QString::fromUtf8(err).contains(message.replace("DIR", dir_.path())),
                 err.constData());
        QVERIFY2(!err.contains('\x1b') && err.count('\n') == 1, err.constData());
    }

    // The real program, with no display in its environment and no platform plugin to be
    // had, prints to the virtual printer and dumps the same bytes.
    void runsWithoutADisplay() {
        QProcessEnvironment env = headless();
        // A window would have to load this plugin and could not.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
        env.insert(QStringLiteral("QT_DEBUG_PLUGINS"), QStringLiteral("1"));

        QProcess printer;
        const QString link = dir_.filePath("printer");
        const QString stream = dir_.filePath("received.bin");
        QVERIFY(startPrinter(printer, link, stream));
        QVERIFY(QFile::exists(link));

        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(CHEKPRINT), {"--print", sample_, "--port", link});
        QVERIFY(program.waitForFinished(15000));
        const QString err = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
                 qPrintable(err));
        QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), kSent + kAnswered);
        QVERIFY2(!err.contains(QLatin1String("platforms")), qPrintable(err));
        QVERIFY(printer.waitForFinished(5000));
        QCOMPARE(printer.exitCode(), 0);

        program.start(QStringLiteral(CHEKPRINT), {"--dump", sample_});
        QVERIFY(program.waitForFinished(15000));
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(program.readAllStandardOutput(), readFile(stream));

        // Standard output that takes nothing (a full disk) fails the command.
        program.setStandardOutputFile(QStringLiteral("/dev/full"));
        program.start(QStringLiteral(CHEKPRINT), {"--dump", sample_});
        QVERIFY(program.waitForFinished(15000));
        QCOMPARE(program.exitCode(), 74);
        program.setStandardOutputFile({});

        // A failure reaches the shell as its status, and its message standard error.
        program.start(QStringLiteral(CHEKPRINT), {"--print", dir_.filePath("none.chek")});
        QVERIFY(program.waitForFinished(15000));
        QCOMPARE(program.exitCode(), 66);
        QVERIFY(QString::fromUtf8(program.readAllStandardError()).contains("none.chek"));
    }

    // The usual way to try a serial program without hardware, socat's null-modem pair, and a
    // Python program's openpty(): their maker keeps the slave open, and is the line's far end,
    // not a program that holds the port.
    void printsToALineMadeByAnotherProgram_data() { addNullModemRows(); }
    void printsToALineMadeByAnotherProgram() {
        FETCH_NULL_MODEM(line);
        QProcess program;
        program.setProcessEnvironment(headless());
        program.start(QStringLiteral(CHEKPRINT), {"--print", sample_, "--port", line.port()});
        QVERIFY(program.waitForFinished(15000));
        const QString err = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(program.exitCode() == 0, qPrintable(err));
        QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), kSent + kAnswered);
        FakeLink unused;
        const QByteArray stream = runCli({"--dump", sample_}, unused).out;
        QCOMPARE(line.received(stream.size()), stream);
    }

    // "--dump --output" into a FIFO writes into it, as a shell redirection would (the window
    // refuses a FIFO, which may have no reader and would hold it).
    void dumpIntoAFifo() {
        const QString fifo = dir_.filePath(QStringLiteral("stream.fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QByteArray got;
        std::thread reader([&] {
            QFile f(fifo);
            if (f.open(QIODevice::ReadOnly))
                got = f.readAll();
        });
        FakeLink link;
        const CliRun r = runCli({"--dump", sample_, "--output", fifo}, link);
        reader.join();
        QCOMPARE(r.status, 0);
        QCOMPARE(got, QByteArray::fromStdString(
                          print::encodeJob(4, {{{sample::defaultSample()[0], true, 1},
                                                {sample::defaultSample()[1], false, 4},
                                                {sample::defaultSample()[2], true, 1},
                                                {sample::defaultSample()[3], false, 6}}})));
    }

    // Printer bytes are not poured onto a terminal (the preview's text is); into a file or a
    // pipe they are.
    void dumpRefusesATerminal() {
        QBuffer out;
        QBuffer err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        FakeLink link;
        cli::Context c;
        c.out = &out;
        c.err = &err;
        c.link = &link;
        c.outIsTerminal = true;
        QCOMPARE(cli::run({QStringLiteral("--dump"), sample_}, c), int(cli::kUsage));
        QVERIFY(out.data().isEmpty());
        QVERIFY(QString::fromUtf8(err.data()).contains(texts::streamToTerminal()));
        QCOMPARE(cli::run({QStringLiteral("--preview"), sample_}, c), int(cli::kOk)); // text
    }

    // The real program with a terminal as its controlling terminal and standard output: no
    // name of it takes the printer bytes (its line discipline made 0D 0D 0A of 0D 0A), and
    // a file still does.
    void dumpRefusesATerminalHoweverNamed_data() {
        QTest::addColumn<QStringList>("output");
        QTest::addColumn<int>("status");
        QTest::newRow("standard output") << QStringList{} << 64;
        QTest::newRow("-") << QStringList{"--output", "-"} << 64;
        QTest::newRow("/dev/stdout") << QStringList{"--output", "/dev/stdout"} << 64;
        QTest::newRow("/dev/tty") << QStringList{"--output=/dev/tty"} << 64;
        QTest::newRow("/proc/self/fd/1") << QStringList{"--output", "/proc/self/fd/1"} << 64;
        QTest::newRow("the terminal's device") << QStringList{"--output", "TERMINAL"} << 64;
        QTest::newRow("a file") << QStringList{"--output", "FILE"} << 0;
    }
    void dumpRefusesATerminalHoweverNamed() {
        QFETCH(QStringList, output);
        QFETCH(int, status);
        PtyPeer terminal;
        QVERIFY(terminal.ok());
        const QString stream = dir_.filePath(QStringLiteral("not-a-terminal.bin"));
        QFile::remove(stream);
        output.replaceInStrings(QStringLiteral("TERMINAL"), terminal.path());
        output.replaceInStrings(QStringLiteral("FILE"), stream);
        const QByteArray device = QFile::encodeName(terminal.path());
        QProcess program;
        program.setProcessEnvironment(headless());
        program.setChildProcessModifier([&device] {
            // A session of its own with the terminal as its controlling one, as in a shell.
            ::setsid();
            if (const int fd = ::open(device.constData(), O_RDWR); fd >= 0)
                ::dup2(fd, STDOUT_FILENO);
        });
        program.start(QStringLiteral(CHEKPRINT), QStringList{"--dump", sample_} + output);
        QVERIFY(program.waitForFinished(15000));
        const QString err = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(program.exitCode() == status, qPrintable(err));
        QCOMPARE(terminal.receive(1, 0), QByteArray()); // the bytes were written, if at all
        if (status == 0) {
            FakeLink unused;
            QCOMPARE(readFile(stream), runCli({"--dump", sample_}, unused).out);
        } else {
            QVERIFY2(err.contains(QStringLiteral("терминал")), qPrintable(err));
        }
    }

    // Standard output that takes nothing ends every command with 74 and says so, whatever
    // became of the descriptor: a full disk, a pipe whose reader has gone (no death by
    // SIGPIPE), or closed by the caller.
    void aBrokenStandardOutputFails_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("output");
        const QString s = sample_;
        QTest::newRow("dump, disk full") << QStringList{"--dump", s} << int(Output::Full);
        QTest::newRow("list ports, disk full") << QStringList{"--list-ports"} << int(Output::Full);
        QTest::newRow("version, disk full") << QStringList{"--version"} << int(Output::Full);
        QTest::newRow("preview, reader gone")
            << QStringList{"--preview", s} << int(Output::NoReader);
        QTest::newRow("dump, reader gone") << QStringList{"--dump", s} << int(Output::NoReader);
        QTest::newRow("help, closed") << QStringList{"--help"} << int(Output::Closed);
        QTest::newRow("dump, closed") << QStringList{"--dump", s} << int(Output::Closed);
    }
    void aBrokenStandardOutputFails() {
        QFETCH(QStringList, args);
        QFETCH(int, output);
        QProcess program;
        program.setProcessEnvironment(headless());
        program.setChildProcessModifier([output] { breakStandardOutput(Output(output)); });
        program.start(QStringLiteral(CHEKPRINT), args);
        QVERIFY(program.waitForFinished(15000));
        const QString err = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(program.exitStatus() == QProcess::NormalExit, "killed by a signal");
        QCOMPARE(program.exitCode(), 74);
        QCOMPARE(err, QStringLiteral("chekprint: ") + texts::outputFailed() + u'\n');
    }

    // Started with standard input and output closed (as a daemon or cron may start it), the
    // program must not let the port take their place: a status line written there would
    // reach the printer in the middle of the receipt.
    void printsWithTheStandardDescriptorsClosed() {
        QProcess printer;
        const QString link = dir_.filePath("printer-closed");
        const QString stream = dir_.filePath("received-closed.bin");
        QVERIFY(startPrinter(printer, link, stream));
        QVERIFY(QFile::exists(link));

        QProcess program;
        program.setProcessEnvironment(headless());
        program.setChildProcessModifier([] {
            ::close(STDIN_FILENO);
            ::close(STDOUT_FILENO);
        });
        program.start(QStringLiteral(CHEKPRINT), {"--print", sample_, "--port", link});
        QVERIFY(program.waitForFinished(15000));
        QCOMPARE(program.exitCode(), 0);
        const bool printerDone = printer.waitForFinished(5000);
        const QString said = QString::fromUtf8(printer.readAll());
        QVERIFY2(printerDone && printer.exitCode() == 0, qPrintable(said));

        FakeLink unused;
        QCOMPARE(readFile(stream), runCli({"--dump", sample_}, unused).out);
    }

    // The window asked for where there is no display (over SSH): a sentence and 69, not
    // Qt's abort in English.
    void theWindowWithoutADisplaySaysSo() {
        QProcess program;
        program.setProcessEnvironment(headless());
        program.start(QStringLiteral(CHEKPRINT), {sample_});
        QVERIFY(program.waitForFinished(15000));
        QVERIFY2(program.exitStatus() == QProcess::NormalExit, "killed by a signal");
        QCOMPARE(program.exitCode(), 69);
        QCOMPARE(QString::fromUtf8(program.readAllStandardError()),
                 QStringLiteral("chekprint: ") + texts::noDisplay() + u'\n');
    }

    // What lies under the window library's name is looked at before it is loaded: the program
    // (a copy, in a folder of its own) names the file it found and what is wrong with it, and
    // ends with 69, never with SIGBUS nor a missing library at another path.
    void aWindowLibraryThatWillNotDoIsNamed_data() {
        QTest::addColumn<QString>("library"); // what lies beside the program
        QTest::addColumn<QString>("said");
        QTest::newRow("cut to half its size")
            << "half"
            << "его библиотека BESIDE повреждена: в файле CUT байт, а по её же";
        QTest::newRow("cut inside what is loaded")
            << "loaded"
            << "его библиотека BESIDE повреждена: в файле CUT байт, а по её же";
        QTest::newRow("cut inside its ELF header")
            << "head"
            << "его библиотека BESIDE повреждена: в файле 40 байт";
        QTest::newRow("empty") << "empty"
                               << "файл BESIDE — не библиотека: в нём нет заголовка ELF";
        QTest::newRow("a text file") << "text"
                                     << "файл BESIDE — не библиотека";
        QTest::newRow("for another processor")
            << "machine"
            << "библиотека BESIDE собрана для другой системы или другого процессора";
        QTest::newRow("another library under its name")
            << "other"
            << "BESIDE — не библиотека окна этой программы, а другая: в ней нет входа "
               "chekprintWindow (пере";
        QTest::newRow("a link to nothing")
            << "dangling"
            << "его библиотека BESIDE — символическая ссылка на ../lib/gone/chekprint-window.so, "
               "а такого файла нет";
        QTest::newRow("none at all") << ""
                                     << "нет его библиотеки FOLDER/lib/";
    }
    void aWindowLibraryThatWillNotDoIsNamed() {
        QFETCH(QString, library);
        QFETCH(QString, said);
        const QTemporaryDir folder;
        const QString program = folder.filePath(QStringLiteral("bin/chekprint"));
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("bin")));
        QVERIFY(QFile::copy(QStringLiteral(CHEKPRINT), program));
        const QString beside = folder.filePath(QStringLiteral("bin/chekprint-window.so"));
        const QByteArray whole = readFile(QStringLiteral(WINDOW_LIBRARY));
        QByteArray content;
        if (library == "half") {
            content = whole.left(whole.size() / 2);
        } else if (library == "loaded") { // half of what the loader maps: a SIGBUS, unlooked at
            content = whole.left(loadedSize(whole) / 2);
        } else if (library == "head") {
            content = whole.left(40);
        } else if (library == "text") {
            content = "not a library\n";
        } else if (library == "machine") {
            content = whole;
            content[18] = char(content[18] ^ 0x40); // e_machine, as EM_X86_64 or EM_AARCH64 is
        } else if (library == "other") {
            content = readFile(QStringLiteral(OTHER_LIBRARY));
        }
        if (library == "dangling")
            QVERIFY(QFile::link(QStringLiteral("../lib/gone/chekprint-window.so"), beside));
        else if (!library.isEmpty())
            writeFile(beside, content);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess run;
        run.setProcessEnvironment(env);
        run.start(program, {sample_});
        QVERIFY(run.waitForFinished(15000));
        const QString err = QString::fromUtf8(run.readAllStandardError());
        QVERIFY2(run.exitStatus() == QProcess::NormalExit,
                 qPrintable("killed by a signal\n" + err));
        QCOMPARE(run.exitCode(), 69);
        said.replace(QLatin1String("BESIDE"), beside)
            .replace(QLatin1String("FOLDER"), folder.path())
            .replace(QLatin1String("CUT"), QString::number(content.size()));
        QVERIFY2(err.startsWith(QStringLiteral("chekprint: окно не открывается: ") + said),
                 qPrintable(err));
        // Where the package puts it (lib/chekprint/, lib/<arch>/chekprint/), as a plain path.
        if (library.isEmpty())
            QVERIFY2(
                err.contains(QStringLiteral("/chekprint/chekprint-window.so (переустановите")) &&
                    !err.contains(QStringLiteral("/../")),
                qPrintable(err));
    }

  private:
    // One print to the virtual printer started with `printer`, the program given `program`
    // beside the port: the last line the program says, which ends the log too.
    void printWithVerdict(const QStringList& printer, const QStringList& program,
                          QString& verdict) {
        QProcess virtualPrinter;
        const QString link = dir_.filePath("printer-verdict");
        const QString stream = dir_.filePath("verdict.bin");
        QFile::remove(stream);
        QVERIFY(startPrinter(virtualPrinter, link, stream, printer));
        const QString log = dir_.filePath("verdict.txt");
        QProcess chekprint;
        chekprint.setProcessEnvironment(headless());
        chekprint.start(QStringLiteral(CHEKPRINT),
                        QStringList{"--print", sample_, "--port", link, "--log", log} + program);
        QVERIFY(chekprint.waitForFinished(15000));
        const QString err = QString::fromUtf8(chekprint.readAllStandardError());
        QVERIFY2(chekprint.exitCode() == 0, qPrintable(err));
        const QString out = QString::fromUtf8(chekprint.readAllStandardOutput());
        QVERIFY2(out.startsWith(kSent) && out.count(u'\n') == 3, qPrintable(out));
        verdict = out.section(u'\n', 2, 2);
        const QString text = QString::fromUtf8(readFile(log));
        QCOMPARE(text.section(u'\n', -2, -2), verdict);
        FakeLink unused;
        const QByteArray sent = runCli(QStringList{"--dump", sample_} + program, unused).out;
        QCOMPARE(logLines(text, QStringLiteral("→")).bytes, sent);
        if (printer == QStringList{"--echo"})
            QCOMPARE(logLines(text, QStringLiteral("←")).bytes, sent);
        QVERIFY(virtualPrinter.waitForFinished(5000));
        QCOMPARE(virtualPrinter.exitCode(), 0);
        QCOMPARE(readFile(stream), sent); // no byte of the stream changes, whatever came back
    }

    enum class Output { Full, NoReader, Closed };
    // In the child, between fork and exec: only calls that are safe there.
    static void breakStandardOutput(Output output) {
        switch (output) {
        case Output::Full:
            if (const int fd = ::open("/dev/full", O_WRONLY); fd >= 0) {
                ::dup2(fd, STDOUT_FILENO);
                ::close(fd);
            }
            break;
        case Output::NoReader: {
            int ends[2];
            if (::pipe(ends) == 0) {
                ::dup2(ends[1], STDOUT_FILENO);
                ::close(ends[0]);
                ::close(ends[1]);
            }
            break;
        }
        case Output::Closed:
            ::close(STDOUT_FILENO);
            break;
        }
    }

    QString file(const char* name, const QByteArray& content) {
        QString path = dir_.filePath(QString::fromLatin1(name));
        writeFile(path, content);
        return path;
    }

    QTemporaryDir dir_;
    QString sample_, other_, tooLong_, bad_, huge_;
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
