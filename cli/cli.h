#pragma once

#include "services/portfinder.h"

#include "print/printjob.h"
#include "print/seriallink.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;

// The command line: print, dump the byte stream, preview as text, list the ports. It needs
// no display: it runs before any GUI application object exists and makes none.
namespace cli {

// sysexits.h, which Windows lacks.
enum Exit : int {
    kOk = 0,
    kUsage = 64,       // a wrong option or value
    kDataError = 65,   // a malformed sample file, or a sample the job cannot send
    kNoInput = 66,     // the sample file cannot be read
    kUnavailable = 69, // the port will not open
    kCantCreate = 73,  // the output file cannot be written
    kIoError = 74,     // a failure while sending, or on standard output
};

// Whether the arguments ask for the window: none at all, or one sample file (as a file manager
// passes it; "--" before a name that begins with "-"). Looks only at the raw arguments, so it
// can run before Qt is started.
bool wantsWindow(int argc, const char* const* argv);
// The program's arguments, its name first, with every byte of a file name kept. Qt decodes
// argv as UTF-8 and puts U+FFFD for a byte that is none (a Windows-1251 name from a stick),
// so a name would open another file; here such a byte is carried (services::fromNativeBytes). On
// Windows the arguments come as UTF-16 and lose nothing: Qt's, once the application exists.
QStringList arguments(int argc, const char* const* argv);
// The sample file of a window start, from the arguments behind the program's name; empty when
// there is none.
QString windowFile(const QStringList& arguments);

// What the command line works with; the program passes the real ones, tests their own.
struct Context {
    QIODevice* out = nullptr; // standard output
    bool outIsTerminal = false;
    QIODevice* err = nullptr; // standard error
    print::SerialLink* link = nullptr;
    print::Pause pause;
    print::JobClock clock; // the exchange log's times; empty: the steady clock
    std::function<QList<services::FoundPort>()> ports = services::knownPorts;
};

// Runs one command; `arguments` are those behind the program's name. Returns the exit status.
int run(const QStringList& arguments, Context& context);

} // namespace cli
