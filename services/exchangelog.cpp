#include "exchangelog.h"

#include "files.h"
#include "messages.h"

#include "print/portname.h"

#include "chekversion.h"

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
    return services::fromNativeBytes(print::unixDevicePath(name.toStdString()));
#endif
}

} // namespace

ExchangeLog::ExchangeLog(const QString& port, const QDateTime& started)
    : heading_(texts::logHeading(port, deviceOf(port), started,
                                 QStringLiteral("chekprint " CHEK_VERSION))) {}

QString ExchangeLog::add(const print::JobEvent& event) {
    exchange_.add(event);
    verdict_.reset();
    lines_ << logTime(event.at) + u' ' + texts::logEvent(event);
    return lines_.last();
}

QString ExchangeLog::finish(const print::PrintOutcome& outcome, const QString& status) {
    outcome_ = outcome;
    verdict_.reset();
    verdictLine_ = texts::verdict(verdict(), status);
    return verdictLine_;
}

const LinkVerdict& ExchangeLog::verdict() const {
    if (!verdict_)
        verdict_ = judge(exchange_, outcome_.status == print::PrintOutcome::Status::Sent);
    return *verdict_;
}

QString ExchangeLog::text() const {
    if (isEmpty())
        return {};
    QString all = heading_ + u'\n';
    for (const QString& line : lines_)
        all += line + u'\n';
    if (isFinished())
        all += verdictLine_ + u'\n';
    return all;
}

} // namespace services
