/*
 * Turns the outcomes of checking, loading, saving and printing a receipt into the text the
 * operator reads. The functions keep no state: each picks a sentence by the kind of error and
 * fills in the path, part number or limit. printStatus() builds on linkReason(), which falls back
 * on systemText() for errors without a sentence of their own; loadFailed() and saveFailed() share
 * fileReason() in the same way. An empty reason means there is nothing to add, and callers must be
 * ready for it.
 */
#include "messages.h"

#include "files.h"

#include "sample/chekfile.h"
#include "sample/cp1251.h"

#include <QDir>

namespace texts {

namespace {

constexpr int kWindowsAccessDenied = 5; // ERROR_ACCESS_DENIED; errno 5 (EIO) is never Busy

// The bytes are taken as UTF-8, so text in another encoding has to be converted first, as
// badCountLine() does.
QString utf8(const std::string& s) {
    return QString::fromStdString(s);
}

// The device as the operator should look for it: the name typed, or the path it stands for.
QString device(const print::LinkError& e) {
    return QDir::toNativeSeparators(utf8(e.path));
}

// The code is shown either way, so it can be looked up: "denied" with code 13 gives "denied (код
// 13)", and an empty message gives "системная ошибка 13".
QString systemText(int code, const std::string& message) {
    return message.empty() ? QStringLiteral("системная ошибка %1").arg(code)
                           : QStringLiteral("%1 (код %2)").arg(utf8(message)).arg(code);
}

QString fileReason(const FileError& e) {
    switch (e.kind) {
    case FileError::Kind::NotFound:
        return QStringLiteral("нет такого файла или папки");
    case FileError::Kind::AccessDenied:
        return QStringLiteral("нет прав доступа");
    case FileError::Kind::NotRegularFile:
        return QStringLiteral("это не обычный файл");
    case FileError::Kind::IsFolder:
        return QStringLiteral("это папка");
    case FileError::Kind::TooLarge:
        // Integer division: a limit that is not a whole number of kilobytes is shown rounded down.
        return QStringLiteral("файл больше %1 КБ, это не образец чека")
            .arg(kMaxSampleFileBytes / 1024);
    case FileError::Kind::DiskFull:
        return QStringLiteral("на диске нет места");
    case FileError::Kind::System:
        break;
    }
    // Reached for Kind::System, where the system's own words are preferred and the bare code
    // stands in when there are none.
    return e.systemText.isEmpty() ? QStringLiteral("системная ошибка %1").arg(e.code)
                                  : e.systemText;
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

QString partSubject(int part) {
    // Part 2 reads "Во 2 части", the others "В 1 части".
    return (part == 2 ? QStringLiteral("Во ") : QStringLiteral("В ")) +
           QStringLiteral("%1 части чека").arg(part);
}

// Any error not marked tooShort reads as too long. Part 2 with tooShort set gives "Во 2 части чека
// менее 2 символов!".
QString lengthError(const sample::LengthError& error) {
    return partSubject(error.part) + (error.tooShort ? QStringLiteral(" менее 2 символов!")
                                                     : QStringLiteral(" более 254 символа !"));
}

QString tooManyLinesToSave(int part) {
    return partSubject(part) +
           QStringLiteral(" более %1 строк, образец не сохранён.").arg(sample::kMaxStoredLines);
}

QString badCountLine(std::string_view line) {
    // A line of a megabyte would make a message box taller than any screen: 40 characters
    // show what is wrong, and control bytes are shown as dots.
    constexpr std::size_t kShown = 40;
    QString shown;
    // The cut comes before the conversion: CP1251 has one byte per character, so 40 bytes are 40
    // characters and none is split, as could happen after turning them into UTF-8.
    for (const QChar c : utf8(sample::cp1251ToUtf8(line.substr(0, kShown))))
        shown += c.isPrint() ? c : QChar(u'·');
    // Compares the full line, not the shown piece: 40 bytes appear without the ellipsis, 41 appear
    // as 40 characters and the ellipsis.
    if (line.size() > kShown)
        shown += QChar(u'…');
    return QStringLiteral("'%1' is not a valid integer value.").arg(shown);
}

// The list of known ports matters only for NotFound, where it decides between advice to check the
// cable and a list to choose from; an empty list is valid for the other kinds.
QString linkReason(const print::LinkError& e, const QStringList& knownPorts) {
    using Kind = print::LinkError::Kind;
    switch (e.kind) {
    case Kind::None:
        return {};
    case Kind::NoPortName:
        return QStringLiteral("Порт не указан: выберите его в списке «СОМ порт».");
    case Kind::NotFound:
        if (knownPorts.isEmpty())
            return QStringLiteral("Устройства %1 нет, и других портов не найдено: проверьте, "
                                  "подключён ли кабель принтера.")
                .arg(device(e));
        // Both values go into one arg() call, which fills them in a single pass, so a percent sign
        // in the path is not taken for the place of the port list.
        return QStringLiteral("Устройства %1 нет: выберите порт из списка (найдены: %2).")
            .arg(device(e), knownPorts.join(QStringLiteral(", ")));
    case Kind::AccessDenied:
        // A group name allows exact advice; both %2 marks receive it, while $USER stays as it is
        // for the shell to expand.
        if (!e.group.empty())
            return QStringLiteral("Нет доступа к %1: добавьте пользователя в группу %2 "
                                  "(sudo usermod -aG %2 $USER) и войдите в систему заново.")
                .arg(device(e), utf8(e.group));
        return QStringLiteral("Нет доступа к %1: попросите администратора дать права на это "
                              "устройство.")
            .arg(device(e));
    case Kind::Busy:
        // From the most specific answer to the least: a known holder is named with its PID, then
        // code 5 gets the wording that also allows for missing rights, then the plain "busy"
        // sentence.
        if (e.holderPid > 0)
            return QStringLiteral("Порт %1 занят программой %2 (PID %3): закройте её и "
                                  "повторите печать.")
                .arg(device(e), utf8(e.holderCommand))
                .arg(e.holderPid);
        // Windows answers a held COM port with "access denied" (5) and names no holder.
        if (e.code == kWindowsAccessDenied)
            return QStringLiteral("Порт %1 занят другой программой или закрыт для этого "
                                  "пользователя: закройте программу, которая его держит, и "
                                  "повторите печать.")
                .arg(device(e));
        return QStringLiteral("Порт %1 занят другой программой: закройте её и повторите печать.")
            .arg(device(e));
    case Kind::NotSerialPort:
        return QStringLiteral("%1 — не последовательный порт (файл, папка или канал): укажите "
                              "порт принтера.")
            .arg(device(e));
    case Kind::NotAPrinter:
        return QStringLiteral("%1 — консоль или терминал, а не принтер: укажите порт принтера.")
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
        return QStringLiteral("Порт %1: %2.").arg(device(e), systemText(e.code, e.systemMessage));
    }
    return {};
}

QString printStatus(const print::PrintOutcome& outcome, const QStringList& knownPorts) {
    using Status = print::PrintOutcome::Status;
    // Adds the link's reason after a space, or returns the sentence alone when the error is
    // Kind::None, so that no trailing space is left.
    const auto withReason = [&](QString text) {
        const QString reason = linkReason(outcome.error, knownPorts);
        return reason.isEmpty() ? text : text + u' ' + reason;
    };
    switch (outcome.status) {
    case Status::Sent:
        return QStringLiteral("Чек направлен на печать.");
    case Status::PortUnavailable:
        return withReason(QStringLiteral("Невозможно подключить СОМ порт."));
    case Status::PartTooLong:
        // The limit on the part's length explains itself, so outcome.error is not consulted here.
        return partSubject(outcome.part) +
               QStringLiteral(" более %1 символов, чек не отправлен.").arg(print::kMaxPartBytes);
    case Status::SendFailed:
        // The part number is filled in before the reason is appended, so nothing in the reason can
        // be mistaken for a placeholder.
        return withReason(QStringLiteral("Сбой передачи на СОМ порт (%1 часть), чек не напечатан.")
                              .arg(outcome.part));
    }
    return {};
}

QString loadFailed(const QString& path, const FileError& error) {
    // The path and the reason are filled in by one arg() call, so a file name such as "a%2.chek"
    // is shown as it is.
    return QStringLiteral("Не удалось прочитать файл «%1»: %2.")
        .arg(QDir::toNativeSeparators(path), fileReason(error));
}

QString saveFailed(const QString& path, const FileError& error) {
    return QStringLiteral("Не удалось сохранить образец в файл «%1»: %2.")
        .arg(QDir::toNativeSeparators(path), fileReason(error));
}

} // namespace texts
