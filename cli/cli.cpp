#include "cli.h"

#include "outputbeside.h"

#include "print/jobstream.h"
#include "services/commandline.h"
#include "services/exchangelog.h"
#include "services/files.h"
#include "services/messages.h"
#include "services/previewtext.h"
#include "services/samplefile.h"

#include "sample/receipt.h"
#include "sample/wrap.h"

#include "chekversion.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QIODevice>

#include <array>
#include <chrono>
#include <cstring>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace cli {

namespace {

using services::Command;
using Id = services::OptionId;
using Option = services::CommandLineOption;

struct Options {
    Command mode = Command::None;
    QString modeName; // as typed, for messages
    QString file;
    QString port = QLatin1String(services::kDefaultPort);
    int brightness = print::kDefaultBrightness;
    std::array<bool, sample::kPartCount> tall = sample::kTallAtStart;
    QString output;
    QString log; // --log: the exchange log's file, "-" for standard error
};

// A failure of the command line: its status and its sentence.
struct Failure {
    int status;
    QString text;
};

bool write(QIODevice* device, const QByteArray& bytes) {
    return device->write(bytes) == bytes.size();
}

bool say(Context& c, const QString& line) {
    return write(c.out, (line + u'\n').toUtf8());
}

int fail(Context& c, const Failure& f) {
    QString text = QStringLiteral("chekprint: ") + f.text + u'\n';
    if (f.status == kUsage)
        text += texts::seeHelp() + u'\n';
    write(c.err, text.toUtf8());
    return f.status;
}

std::optional<Failure> parseTall(const QString& value, Options& o) {
    o.tall.fill(false);
    if (value.trimmed().isEmpty())
        return std::nullopt; // every part in the normal font
    for (const QString& item : value.split(u',')) {
        bool ok = false;
        const int part = item.trimmed().toInt(&ok, 10);
        if (!ok || part < 1 || part > sample::kPartCount)
            return Failure{kUsage, texts::badTallList(item)};
        o.tall[static_cast<std::size_t>(part - 1)] = true;
    }
    return std::nullopt;
}

const Option* findOption(const QString& name) {
    for (const Option& option : services::kCommandLineOptions) {
        if (name == QLatin1String(option.name) ||
            (option.alias && name == QLatin1String(option.alias)))
            return &option;
    }
    return nullptr;
}

// A setting's value into the options.
std::optional<Failure> apply(Id id, const QString& value, Options& o) {
    switch (id) {
    case Id::Port:
        o.port = value;
        break;
    case Id::Brightness: {
        bool ok = false;
        o.brightness = value.toInt(&ok, 10);
        if (!ok || o.brightness < print::kMinBrightness || o.brightness > print::kMaxBrightness)
            return Failure{kUsage, texts::badBrightness(value)};
        break;
    }
    case Id::Tall:
        return parseTall(value, o);
    case Id::Output:
        o.output = value;
        break;
    case Id::Log:
        o.log = value;
        break;
    default:
        break;
    }
    return std::nullopt;
}

std::optional<Failure> parse(const QStringList& args, Options& o, bool& help, bool& version) {
    QStringList positional;
    std::vector<const Option*> given; // the settings typed, to tell those not for the command
    bool optionsEnd = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (optionsEnd || !arg.startsWith(u'-') || arg == QLatin1String("-")) {
            positional << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnd = true;
            continue;
        }
        // "--name=value" and "--name value" alike.
        QString name = arg;
        std::optional<QString> value;
        if (const qsizetype eq = arg.indexOf(u'='); eq > 0 && arg.startsWith(QLatin1String("--"))) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
        }
        const Option* option = findOption(name);
        if (!option)
            return Failure{kUsage, texts::unknownOption(arg)};
        if (option->takesValue) {
            if (!value) {
                if (i + 1 >= args.size())
                    return Failure{kUsage, texts::missingValue(name)};
                value = args[++i];
            }
            given.push_back(option);
            // An empty value is none ("--port=", "--output ''"; standard output is "-"), but
            // for --tall, where it is the empty list.
            if (value->isEmpty() && option->id != Id::Tall)
                return Failure{kUsage, texts::missingValue(name)};
            if (auto f = apply(option->id, *value, o))
                return f;
            continue;
        }
        if (option->command != Command::None) {
            if (o.mode != Command::None && o.modeName != name)
                return Failure{kUsage, texts::twoModes(o.modeName, name)};
            o.mode = option->command;
            o.modeName = name;
        }
        help = help || option->id == Id::Help;
        version = version || option->id == Id::Version;
        if (value) {
            // "--print=FILE" names the file; the other flags take nothing.
            if (o.mode == Command::ListPorts || help || version)
                return Failure{kUsage, texts::unexpectedValue(name)};
            positional.prepend(*value);
        }
        if (help || version)
            return std::nullopt; // they answer whatever else stands on the line
    }

    if (o.mode == Command::None) {
        // A lone file opens the window and never comes here.
        if (positional.size() > 1)
            return Failure{kUsage, texts::extraArgument(positional[1])};
        return Failure{kUsage, texts::noCommand()};
    }
    for (const Option* g : given) {
        if (!(g->commands & services::commandBit(o.mode)))
            return Failure{kUsage, texts::optionNotForMode(QLatin1String(g->name), o.modeName)};
    }
    if (o.mode == Command::ListPorts) {
        if (!positional.isEmpty())
            return Failure{kUsage, texts::extraArgument(positional.first())};
        return std::nullopt;
    }
    // "--print=" or "--dump ''" names no file either.
    if (positional.isEmpty() || positional.first().isEmpty())
        return Failure{kUsage, texts::missingSampleFile(o.modeName)};
    if (positional.size() > 1)
        return Failure{kUsage, texts::extraArgument(positional[1])};
    o.file = positional.first();
    return std::nullopt;
}

// The request "Печать" would make of the file with these options.
std::optional<Failure> request(const Options& o, print::PrintRequest& r) {
    const services::SampleFile loaded = services::loadSampleFile(o.file);
    if (loaded.fileError) {
        // A file too large for a sample was found, not unreadable: it is no sample.
        const bool tooLarge = loaded.fileError->kind == services::FileError::Kind::TooLarge;
        return Failure{tooLarge ? kDataError : kNoInput,
                       texts::loadFailed(o.file, *loaded.fileError)};
    }
    if (loaded.badCountLine)
        return Failure{kDataError,
                       texts::malformedSample(o.file, texts::badCountLine(*loaded.badCountLine))};
    if (loaded.longLine > 0)
        return Failure{kDataError, texts::sampleLineTooLong(o.file, loaded.longLine)};
    r.portName = services::toNativeBytes(o.port).toStdString(); // a name from argv, byte for byte
    r.brightness = o.brightness;
    for (std::size_t i = 0; i < r.parts.size(); ++i) {
        const std::string& text = loaded.parts[i];
        // The window pauses for the lines its box shows, a long line once for every line it
        // wraps into; there is no box here, so they are counted as the box would wrap them.
        r.parts[i] = {text, o.tall[i], sample::displayedLines(text, sample::kPartBoxColumns[i])};
    }
    return std::nullopt;
}

int exitStatus(const print::PrintOutcome& outcome) {
    switch (outcome.status) {
    case print::PrintOutcome::Status::Sent:
        return kOk;
    case print::PrintOutcome::Status::PortUnavailable:
        return kUnavailable;
    case print::PrintOutcome::Status::PartTooLong:
        return kDataError;
    case print::PrintOutcome::Status::SendFailed:
        return kIoError;
    }
    return kIoError;
}

// A printer left inside a part would read the next receipt as text: SIGINT (Ctrl+C), SIGTERM
// and SIGHUP are held while the receipt goes out, and only then. One that came meanwhile is
// kept until the command has said what became of the receipt (the status, the verdict, the
// log), and ends it then; one that comes after the sending ends it at once, so that nothing
// (an output nobody reads) holds the command with its signals held. On Windows, Ctrl+C in the
// console is not held back.
// How long the end of the command waits for a reader of its output, once a signal came.
constexpr std::chrono::milliseconds kSaidWithinOnSignal{2000};
#ifndef _WIN32
constexpr int kHeldSignals[] = {SIGINT, SIGTERM, SIGHUP};
volatile std::sig_atomic_t keptSignal = 0;

void keepSignal(int signal) {
    keptSignal = signal;
}
#endif

class SignalsHeld {
  public:
    SignalsHeld();
    // The end of the sending: a signal held is taken and kept, and the signals are let go.
    void release();
    // Whether a signal came during the sending, kept for the end of the command.
    bool kept() const;
    // Ends the command at once by the signal kept.
    void endNow();
    // The end of the command: by the signal kept, if one came.
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

#ifndef _WIN32
  private:
    sigset_t before_{};
    bool released_ = false;
#endif
};

#ifndef _WIN32
SignalsHeld::SignalsHeld() {
    keptSignal = 0;
    sigset_t held;
    ::sigemptyset(&held);
    for (const int signal : kHeldSignals)
        ::sigaddset(&held, signal);
    ::sigprocmask(SIG_BLOCK, &held, &before_);
}

void SignalsHeld::release() {
    if (std::exchange(released_, true))
        return;
    struct sigaction keep = {};
    keep.sa_handler = keepSignal;
    ::sigemptyset(&keep.sa_mask);
    struct sigaction actions[std::size(kHeldSignals)] = {};
    for (std::size_t i = 0; i < std::size(kHeldSignals); ++i)
        ::sigaction(kHeldSignals[i], &keep, &actions[i]);
    ::sigprocmask(SIG_SETMASK, &before_, nullptr); // one held is delivered here
    for (std::size_t i = 0; i < std::size(kHeldSignals); ++i)
        ::sigaction(kHeldSignals[i], &actions[i], nullptr);
}

bool SignalsHeld::kept() const {
    return keptSignal != 0;
}

void SignalsHeld::endNow() {
    if (keptSignal != 0)
        ::raise(keptSignal);
}

SignalsHeld::~SignalsHeld() {
    release();
    if (keptSignal != 0)
        ::raise(keptSignal);
}
#else
SignalsHeld::SignalsHeld() = default;
void SignalsHeld::release() {}
bool SignalsHeld::kept() const {
    return false;
}
void SignalsHeld::endNow() {}
SignalsHeld::~SignalsHeld() = default;
#endif
// Whether `path` is a terminal, however it is named (/dev/tty, /dev/stdout, /proc/self/fd/1,
// a serial port): the device is looked at, not the name.
bool isTerminal(const QString& path) {
#ifdef _WIN32
    // Only a console has a mode, asked with read access; "CON" opens for reading or for
    // writing, not for both.
    static constexpr DWORD kAccess[] = {GENERIC_READ | GENERIC_WRITE, GENERIC_READ};
    for (const DWORD access : kAccess) {
        const HANDLE h =
            ::CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), access,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            continue;
        DWORD mode = 0;
        const bool console = ::GetConsoleMode(h, &mode) != 0;
        ::CloseHandle(h);
        return console;
    }
    return false;
#else
    const QByteArray name = services::toNativeBytes(path);
    struct stat st = {};
    if (::stat(name.constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    // The controlling terminal by its name, also where there is none to open.
    if (st.st_rdev == makedev(5, 0))
        return true;
    // Without blocking: a serial port would otherwise wait for its carrier.
    const int fd = ::open(name.constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false; // the write says why
    const bool terminal = ::isatty(fd) == 1;
    ::close(fd);
    return terminal;
#endif
}

// The log's target is taken before the port is opened, so that one that will not do sends
// nothing: the sample itself (by any name: a link, a hard link), a terminal (the printer's own
// port among them), a FIFO nobody reads, a device that takes nothing, a folder, a folder that
// takes no new file. Nothing here waits: a FIFO is written only with its reader there.
std::optional<Failure> takeLogTarget(const Options& o, services::PreparedWrite& target) {
    if (services::sameFile(o.log, o.file))
        return Failure{kUsage, texts::logIsTheSample(o.log)};
    if (isTerminal(o.log))
        return Failure{kUsage, texts::logIsTerminal(o.log)};
    if (const auto error = target.open(o.log, services::Pipes::WriteIntoNoWait))
        return Failure{kCantCreate, texts::logRefused(o.log, *error)};
    return std::nullopt;
}

int printSample(const print::PrintRequest& r, const Options& o, Context& c) {
    // The exchange log as the window keeps it; on standard error each line as it happens, so a
    // technician watching a silent printer sees every wait run out.
    const bool logLive = o.log == QLatin1String("-");
    services::PreparedWrite logFile;
    if (!o.log.isEmpty() && !logLive) {
        if (auto f = takeLogTarget(o, logFile))
            return fail(c, *f);
    }
    // The status texts the window shows, in the order it shows them.
    // The status lines are told, not needed: once the receipt is out the command has done its
    // work, and a lost line must not make a script send the receipt a second time. The signals
    // are held for the sending alone, and nothing written during it waits for its reader.
    SignalsHeld held; // for the sending, and one that came for the end of the command
    OutputBeside beside(c.out, c.err);
    services::ExchangeLog log(o.port, QDateTime::currentDateTime());
    const auto tell = [&](const QString& line) {
        if (logLive)
            beside.write(OutputBeside::To::Err, (line + u'\n').toUtf8());
    };
    tell(log.heading());
    const print::JobObserver observer{[&](const print::JobEvent& e) { tell(log.add(e)); }, c.clock};
    const auto connected = [&] {
        beside.write(OutputBeside::To::Out, (texts::statusPortConnected() + u'\n').toUtf8());
    };
    const print::PrintOutcome outcome =
        print::runPrintJob(*c.link, c.pause, r, connected, observer);
    held.release();
    // As in the window, a port that is not there is answered with the ports that are.
    const QString status = texts::printStatus(
        outcome, services::portsToName(outcome.error, c.ports), texts::Advice::CommandLine);
    tell(log.finish(outcome, status));
    // The file first: a reader of the streams that never reads must not cost the log.
    // Nor does the log decide the status: the receipt went out or it did not.
    std::optional<services::FileError> logFailed;
    if (!o.log.isEmpty() && !logLive)
        logFailed = logFile.commit(log.text().toStdString());
    // A signal that came during the sending ends the command once the receipt is told, or
    // soon after, where the lines' reader does not read.
    if (!beside.finish(held.kept() ? std::optional(kSaidWithinOnSignal) : std::nullopt))
        held.endNow();
    if (logFailed)
        write(c.err,
              (QStringLiteral("chekprint: ") + texts::logSaveFailed(o.log, *logFailed) + u'\n')
                  .toUtf8());
    if (outcome.status != print::PrintOutcome::Status::Sent)
        return fail(c, {exitStatus(outcome), status});
    say(c, status);
    // What the replies say, whatever they say: the receipt has gone out either way (0).
    say(c, texts::verdict(log.verdict(), status));
    return kOk;
}

int dumpStream(const std::string& bytes, const QString& output, Context& c) {
    // Printer bytes on a terminal are noise at best and control sequences at worst, and the
    // terminal turns every 0A into 0D 0A.
    if (output.isEmpty() || output == QLatin1String("-")) {
        if (c.outIsTerminal)
            return fail(c, {kUsage, texts::streamToTerminal()});
        if (!write(c.out, QByteArray::fromStdString(bytes)))
            return fail(c, {kIoError, texts::outputFailed()});
        return kOk;
    }
    if (isTerminal(output))
        return fail(c, {kUsage, texts::outputIsTerminal(output)});
    if (const auto error = services::writeWholeFile(output, bytes, services::Pipes::WriteInto))
        return fail(c, {kCantCreate, texts::streamSaveFailed(output, *error)});
    return kOk;
}

} // namespace

bool wantsWindow(int argc, const char* const* argv) {
    if (argc <= 1)
        return true;
    if (argc == 2)
        return argv[1][0] != '-';
    return argc == 3 && std::strcmp(argv[1], "--") == 0;
}

QStringList arguments([[maybe_unused]] int argc, [[maybe_unused]] const char* const* argv) {
#ifdef Q_OS_WIN
    return QCoreApplication::arguments();
#else
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << services::fromNativeBytes(argv[i]);
    return list;
#endif
}

QString windowFile(const QStringList& arguments) {
    if (arguments.size() == 2 && arguments[0] == QLatin1String("--"))
        return arguments[1];
    return arguments.size() == 1 ? arguments[0] : QString();
}

int run(const QStringList& arguments, Context& c) {
    Options o;
    bool help = false;
    bool version = false;
    if (auto f = parse(arguments, o, help, version))
        return fail(c, *f);
    if (help) {
        if (!write(c.out, texts::commandLineHelp().toUtf8()))
            return fail(c, {kIoError, texts::outputFailed()});
        return kOk;
    }
    if (version) {
        if (!say(c, QStringLiteral("chekprint " CHEK_VERSION)))
            return fail(c, {kIoError, texts::outputFailed()});
        return kOk;
    }
    if (o.mode == Command::ListPorts) {
        for (const services::FoundPort& port : c.ports()) {
            if (!say(c,
                     port.description.isEmpty() ? port.name : port.name + u'\t' + port.description))
                return fail(c, {kIoError, texts::outputFailed()});
        }
        return kOk;
    }
    print::PrintRequest r;
    if (auto f = request(o, r))
        return fail(c, *f);
    if (o.mode == Command::Print)
        return printSample(r, o, c);
    // The dump and the preview are of the stream the job would send, so a part the job
    // refuses (over 255 characters) is refused by both, as by --print.
    const print::JobStream stream = print::jobStream(r);
    if (stream.outcome.status != print::PrintOutcome::Status::Sent)
        return fail(c, {exitStatus(stream.outcome), texts::printStatus(stream.outcome)});
    if (o.mode == Command::Dump)
        return dumpStream(stream.bytes, o.output, c);
    // From the request, so that a character the printer prints as another letter is marked.
    const QString preview = services::previewText(services::previewLines(r, stream));
    if (!write(c.out, preview.toUtf8()))
        return fail(c, {kIoError, texts::outputFailed()});
    return kOk;
}

} // namespace cli
