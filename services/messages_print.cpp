// The check and the print job: the status panel's sentences, what "Проверить" finds, why the
// port would not open or the job stopped, the progress bar, and the port list's notes.
#include "messages.h"
#include "messages_p.h"

#include "files.h"

#include "sample/chekfile.h"
#include "sample/cp1251.h"
#include "sample/plural.h"

#include <QDir>

namespace texts {

using detail::characterWord;
using detail::instead;
using detail::quoted;
using detail::utf8;

namespace detail {

// Gives the word alone, so the caller puts the number in front. The three forms go to plural() in
// the order for one, for a few and for many.
QString characterWord(long long n) {
    return sample::plural(n, QStringLiteral("символ"), QStringLiteral("символа"),
                          QStringLiteral("символов"));
}

// The dot keeps a tab or a line break from splitting the sentence it is quoted in. A blank counts
// as printable and is shown as itself.
QString quoted(QChar c) {
    return QStringLiteral("«%1»").arg(c.isPrint() ? c : QChar(u'·'));
}

// The byte becomes a one-character string, is converted to UTF-8 and then to QString, and its
// first QChar goes to the overload above. One QChar is enough, as Windows-1251 has no character
// outside the basic plane. front() needs a non-empty string, so the conversion must yield
// something for every byte passed here.
QString quoted(unsigned char byte) {
    return quoted(utf8(sample::cp1251ToUtf8(std::string(1, static_cast<char>(byte)))).front());
}

// Pairs are joined with ", " in the order given; an empty list gives an empty string.
QString instead(const QList<std::pair<QString, QString>>& pairs) {
    QStringList said;
    for (const auto& [printed, typed] : pairs)
        said << QStringLiteral("%1 вместо %2").arg(printed, typed);
    return said.join(QStringLiteral(", "));
}

} // namespace detail

namespace {

// The device as the operator should look for it: the name typed, or the path it stands for.
QString device(const print::LinkError& e) {
    return shownName(QDir::toNativeSeparators(services::fromNativeBytes(e.path)));
}

// The code is shown in both forms. It is turned into a string first so that both values fit one
// arg() call, which leaves any "%2" in the system's message alone.
QString systemText(int code, const std::string& message) {
    return message.empty()
               ? QStringLiteral("системная ошибка %1").arg(code)
               : QStringLiteral("%1 (код %2)").arg(utf8(message), QString::number(code));
}

} // namespace

QString statusCheckCaret() {
    return QStringLiteral("Проверь положение курсора.");
}

QString statusFixCaret() {
    return QStringLiteral("Исправь положение курсора.");
}

QString statusReady() {
    return QStringLiteral("Чек готов к печати.");
}

QString statusPortConnected() {
    return QStringLiteral("СОМ порт подключен.");
}

// The result has no blank at its end, so the callers begin their continuation with one.
QString partSubject(int part) {
    // Part 2 reads "Во 2 части", the others "В 1 части".
    return (part == 2 ? QStringLiteral("Во ") : QStringLiteral("В ")) +
           QStringLiteral("%1 части чека").arg(part);
}

// The numbers come from the constants, but the word endings are fixed to suit 2 and 254. A change
// of either limit needs a look at the word beside it.
QString lengthError(const sample::LengthError& error) {
    // "менее 2 символов!" and "более 254 символа !", the blank before "!" included.
    return partSubject(error.part) +
           (error.tooShort ? QStringLiteral(" менее %1 символов!").arg(sample::kMinPartLength)
                           : QStringLiteral(" более %1 символа !").arg(sample::kMaxPartLength));
}

// Builds one sentence for one part: the subject, the misprints grouped by line, a count of those
// not named, and the advice. It expects at least one misprint, which misprintReport() ensures by
// skipping empty parts. Misprints of the same line must stand next to each other, or that line is
// named twice.
QString misprintedPart(int part, const std::vector<sample::Misprint>& misprints) {
    // Four are enough to find and mend them; the rest are counted, so a pasted paragraph makes
    // a box of two lines, not of thirty-two.
    constexpr std::size_t kNamed = 4;
    QStringList lines;
    QList<std::pair<QString, QString>> pairs;
    int line = 0;
    // Turns the pairs gathered so far into one entry under the current line number, then empties
    // them. With no pairs it adds nothing, so the call before the first misprint is harmless.
    const auto endLine = [&] {
        if (!pairs.isEmpty())
            lines << QStringLiteral("в строке %1 ").arg(line) + instead(pairs);
        pairs.clear();
    };
    for (std::size_t i = 0; i < misprints.size() && i < kNamed; ++i) {
        const sample::Misprint& m = misprints[i];
        if (m.line != line)
            endLine();
        line = m.line;
        pairs.append({quoted(sample::printedCapital(m.byte)), quoted(m.byte)});
    }
    // The loop closes a group only when the line changes, so the last one is closed here.
    endLine();
    QString text = partSubject(part) +
                   (misprints.size() == 1 ? QStringLiteral(" принтер напечатает другую букву: ")
                                          : QStringLiteral(" принтер напечатает другие буквы: ")) +
                   lines.join(QStringLiteral("; "));
    // With seven misprints four are named and rest is 3. The check also keeps the unsigned
    // subtraction from wrapping when there are fewer than four.
    if (misprints.size() > kNamed) {
        const auto rest = static_cast<long long>(misprints.size() - kNamed);
        text += QStringLiteral(" и ещё %1 %2").arg(rest).arg(characterWord(rest));
    }
    // Singular or plural follows the total number of misprints, not the number named.
    return text + (misprints.size() == 1 ? QStringLiteral(". Замените этот символ.")
                                         : QStringLiteral(". Замените эти символы."));
}

// Index 0 is part 1. Parts without misprints add no line, so an empty result means there are none
// at all, and checkStatus() relies on that.
QString misprintReport(const sample::CheckResult& result) {
    QStringList parts;
    for (std::size_t i = 0; i < result.misprints.size(); ++i) {
        if (!result.misprints[i].empty())
            parts << misprintedPart(static_cast<int>(i) + 1, result.misprints[i]);
    }
    return parts.join(u'\n');
}

// A misplaced caret comes first, with the misprints after it; misprints alone replace the "ready"
// sentence. The line breaks between parts become blanks, so the status runs on as one text.
QString checkStatus(const sample::CheckResult& result) {
    const QString report = misprintReport(result).replace(u'\n', u' ');
    if (!result.caretsInPlace())
        return report.isEmpty() ? statusFixCaret() : statusFixCaret() + u' ' + report;
    // No "ready" before a receipt that would come out with other letters.
    return report.isEmpty() ? statusReady() : report;
}

// Gives the operator a cause and, for most kinds, what to do about it. The ports and the advice
// matter only when the device was not found. An empty result means there is nothing to explain,
// and printStatus() then adds nothing.
QString linkReason(const print::LinkError& e, const QStringList& knownPorts, Advice advice) {
    using Kind = print::LinkError::Kind;
    // There is no default label, so a compiler that checks enum switches can point out a kind
    // added without a sentence. The return after the switch covers a value outside the enum.
    switch (e.kind) {
    case Kind::None:
        return {};
    case Kind::NoPortName:
        return QStringLiteral("Порт не указан: выберите его в списке «СОМ порт».");
    case Kind::NotFound:
        // This case goes first because the two sentences below list the ports and would otherwise
        // show an empty list.
        if (knownPorts.isEmpty())
            return QStringLiteral("Устройства %1 нет, и других портов не найдено: проверьте, "
                                  "подключён ли кабель принтера.")
                .arg(device(e));
        if (advice == Advice::CommandLine)
            return QStringLiteral("Устройства %1 нет: укажите в --port один из найденных "
                                  "портов (%2); их описания: chekprint --list-ports.")
                .arg(device(e), knownPorts.join(QStringLiteral(", ")));
        return QStringLiteral("Устройства %1 нет: выберите порт из списка (найдены: %2).")
            .arg(device(e), knownPorts.join(QStringLiteral(", ")));
    case Kind::AccessDenied:
        // The group stands in the sentence twice, and arg() fills both places marked %2 from the
        // one value.
        if (!e.group.empty())
            return QStringLiteral("Нет доступа к %1: добавьте пользователя в группу %2 "
                                  "(sudo usermod -aG %2 $USER) и войдите в систему заново.")
                .arg(device(e), utf8(e.group));
        return QStringLiteral("Нет доступа к %1: попросите администратора дать права на это "
                              "устройство.")
            .arg(device(e));
    case Kind::Busy:
        // The answers go from the most to the least exact: a known holder, then a port left
        // exclusive with a known program at the far end, then one left exclusive with no such
        // program, then plain "busy". A PID of 0 or less counts as unknown.
        if (e.holderPid > 0)
            return QStringLiteral("Порт %1 занят программой %2 (PID %3): закройте её и "
                                  "повторите печать.")
                .arg(device(e), utf8(e.holderCommand), QString::number(e.holderPid));
        if (e.exclusiveLeft && e.farEndPid > 0)
            return QStringLiteral("Порт %1 закрыт для других программ, но ни одна программа его "
                                  "не держит: видимо, его не освободила программа, прерванная во "
                                  "время печати. Линию создала программа %2 (PID %3): "
                                  "перезапустите её и повторите печать.")
                .arg(device(e), utf8(e.farEndCommand), QString::number(e.farEndPid));
        if (e.exclusiveLeft)
            return QStringLiteral("Порт %1 закрыт для других программ, но ни одна видимая "
                                  "программа его не держит: видимо, его не освободила программа, "
                                  "прерванная во время печати. Отключите и снова подключите "
                                  "принтер (или перезапустите программу на другом конце линии) "
                                  "и повторите печать.")
                .arg(device(e));
        return QStringLiteral("Порт %1 занят другой программой: закройте её и повторите печать.")
            .arg(device(e));
    case Kind::BusyOrDenied:
        return QStringLiteral("Порт %1 занят другой программой или закрыт для этого "
                              "пользователя: закройте программу, которая его держит, и "
                              "повторите печать.")
            .arg(device(e));
    case Kind::NotSerialPort:
        return QStringLiteral("%1 — не последовательный порт (файл, папка или канал): укажите "
                              "порт принтера.")
            .arg(device(e));
    case Kind::NotAPrinter:
        return QStringLiteral("%1 — консоль или терминал, а не принтер: укажите порт принтера.")
            .arg(device(e));
    case Kind::SystemConsole:
        return QStringLiteral("%1 — консоль системы: в неё пишет свои сообщения ядро, и чек ушёл "
                              "бы туда, а не в принтер. Укажите порт принтера.")
            .arg(device(e));
    case Kind::Gone:
        return QStringLiteral("Устройство %1 отключилось: проверьте кабель и питание принтера.")
            .arg(device(e));
    case Kind::WriteTimedOut:
        return QStringLiteral("Принтер не принимает данные: проверьте, включён ли он и есть ли "
                              "бумага.");
    case Kind::Closed:
        return QStringLiteral("Порт закрыт.");
    case Kind::System:
        // systemText() brings no full stop of its own. Code 5 with an empty message ends as
        // "системная ошибка 5."
        return QStringLiteral("Порт %1: %2.").arg(device(e), systemText(e.code, e.systemMessage));
    }
    return {};
}

QString printStatus(const print::PrintOutcome& outcome, const QStringList& knownPorts,
                    Advice advice) {
    using Status = print::PrintOutcome::Status;
    // Joins the reason with a blank only when there is one, so the status has no trailing blank.
    const auto withReason = [&](const QString& text) {
        const QString reason = linkReason(outcome.error, knownPorts, advice);
        return reason.isEmpty() ? text : text + u' ' + reason;
    };
    switch (outcome.status) {
    case Status::Sent:
        return QStringLiteral("Чек направлен на печать.");
    case Status::PortUnavailable:
        return withReason(QStringLiteral("Невозможно подключить СОМ порт."));
    case Status::PartTooLong:
        // The limit is in bytes but is told as characters; in a one-byte encoding such as
        // Windows-1251 the two counts agree.
        return partSubject(outcome.part) +
               QStringLiteral(" более %1 символов, чек не отправлен.").arg(print::kMaxPartBytes);
    case Status::SendFailed:
        // The part number is filled in before the reason is joined on, so a "%1" in a device name
        // or system message cannot be taken for its place.
        return withReason(QStringLiteral("Сбой передачи на СОМ порт (%1 часть), чек не напечатан.")
                              .arg(outcome.part));
    }
    return {};
}

QString portAbsent() {
    return QStringLiteral("нет на этом компьютере");
}

QString portIsConsole() {
    return QStringLiteral("консоль системы, не принтер");
}

QString portNoAccess() {
    return QStringLiteral("нет доступа для этого пользователя");
}

QString portSerialNumber(const QString& serialNumber) {
    return QStringLiteral("серийный номер ") + serialNumber;
}

QString progressName() {
    return QStringLiteral("Ход печати");
}

// QProgressBar replaces %p with the percentage, and the second % is printed as it is: at 40 the
// bar reads "40%, затем окно закроется".
QString progressThenClose() {
    return QStringLiteral("%p%, затем окно закроется");
}

// The status is a whole sentence, such as one from printStatus(), and follows the full stop
// unchanged.
QString endedAfterTheJob(const QString& status) {
    return QStringLiteral("Программа завершается во время печати: задание доведено до конца, "
                          "порт закрыт. %1")
        .arg(status);
}

} // namespace texts
