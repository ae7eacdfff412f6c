#include "exchangelog.h"

#include "files.h"
#include "messages.h"

#include "print/portname.h"

#include "chekversion.h"

#include <QFileInfo>

#include <atomic>

namespace services {

QString logTime(std::chrono::microseconds sinceOpen) {
    const long long ms = (sinceOpen.count() + 500) / 1000;
    return QStringLiteral("+%1.%2").arg(ms / 1000).arg(ms % 1000, 3, 10, QChar(u'0'));
}

namespace {

// The device a port name opens: on Linux COM1 is /dev/ttyS0, which a technician looks for.
QString deviceOf(const QString& port) {
    const QByteArray name = services::toNativeBytes(port);
#ifdef _WIN32
    return services::fromNativeBytes(print::windowsDevicePath(name.toStdString()));
#else
    QString device = services::fromNativeBytes(print::unixDevicePath(name.toStdString()));
    // A stable name (/dev/serial/by-id/...) leads to the device that was opened: ttyUSB0.
    const QFileInfo link(device);
    if (link.isSymLink() && !link.canonicalFilePath().isEmpty())
        return link.canonicalFilePath();
    return device;
#endif
}

// The number of the last job's log made in this process.
std::atomic<std::uint64_t> lastJob{0};

} // namespace

ExchangeLog::ExchangeLog(const QString& port, const QDateTime& started)
    : job_(++lastJob), heading_(texts::logHeading(port, deviceOf(port), started,
                                                  QStringLiteral("chekprint " CHEK_VERSION))),
      text_(heading_ + u'\n') {}

QString ExchangeLog::add(const print::JobEvent& event) {
    exchange_.add(event);
    verdict_.reset();
    QString line = logTime(event.at) + u' ' + texts::logEvent(event);
    text_ += line + u'\n';
    return line;
}

QString ExchangeLog::finish(const print::PrintOutcome& outcome, const QString& status) {
    outcome_ = outcome;
    verdict_.reset();
    verdictLine_ = texts::verdict(verdict(), status);
    if (isFinished())
        text_ += verdictLine_ + u'\n';
    return verdictLine_;
}

const LinkVerdict& ExchangeLog::verdict() const {
    if (!verdict_)
        verdict_ = judge(exchange_, outcome_.status == print::PrintOutcome::Status::Sent);
    return *verdict_;
}

} // namespace services
