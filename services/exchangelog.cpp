#include "exchangelog.h"

#include "files.h"
#include "messages.h"

#include "print/portname.h"

#include "chekversion.h"

#include <algorithm>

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
    using Kind = print::JobEvent::Kind;
    switch (event.kind) {
    case Kind::Block:
        sent_ += event.bytes;
        break;
    case Kind::Wait:
        if (event.reply == print::SerialLink::ReadResult::Byte && event.part >= 1 &&
            event.part <= static_cast<int>(answered_.size()))
            answered_[static_cast<std::size_t>(event.part - 1)] = true;
        break;
    case Kind::Read:
        read_ += event.bytes;
        break;
    default:
        break;
    }
    lines_ << logTime(event.at) + u' ' + texts::logEvent(event);
    return lines_.last();
}

QString ExchangeLog::finish(const print::PrintOutcome& outcome, const QString& status) {
    outcome_ = outcome;
    verdictLine_ = texts::verdict(verdict(), status);
    return verdictLine_;
}

LinkVerdict ExchangeLog::verdict() const {
    LinkVerdict v;
    v.answered = answered_;
    if (outcome_.status != print::PrintOutcome::Status::Sent)
        return v;
    // A printer's reply is one byte of its own; the stream begins with the brightness and 0x04,
    // so two bytes back as they went out are the line or a terminal giving them back.
    if (read_.size() >= 2 && sent_.compare(0, read_.size(), read_) == 0) {
        v.kind = LinkVerdict::Kind::Echo;
        return v;
    }
    const auto count = std::count(answered_.begin(), answered_.end(), true);
    v.kind = count == static_cast<long>(answered_.size()) ? LinkVerdict::Kind::Answered
             : count == 0                                 ? LinkVerdict::Kind::NoReply
                                                          : LinkVerdict::Kind::SomeReplies;
    return v;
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
