/*
 * Turns error kinds, check results and job events into the wording that the window, the command
 * line and the exchange log show, nearly all of it in Russian. The functions keep no state and can
 * be called in any order; a result depends only on the arguments and on compiled-in limits.
 * Low-level reasons are built first, by fileReason() for files and linkReason() for ports, and are
 * then set into sentences such as those of loadFailed() and printStatus(). The paths in these go
 * through shownFile() or device(), so that shownName() can escape control characters. logEvent(),
 * verdict() and verdictShort() word what happened on the line to the printer.
 */
#include "messages.h"

#include "exchangelog.h"
#include "files.h"
#include "samplefile.h"
#include "windowlibrary.h"

#include "sample/chekfile.h"
#include "sample/cp1251.h"
#include "sample/plural.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>

namespace texts {

namespace {

// fromStdString() reads the bytes as UTF-8, so Windows-1251 text has to pass through
// sample::cp1251ToUtf8() first, as quoted() and badCountLine() do.
QString utf8(const std::string& s) {
    return QString::fromStdString(s);
}

// The device as the operator should look for it: the name typed, or the path it stands for.
QString device(const print::LinkError& e) {
    // The path arrives as raw bytes, so it is decoded before the separators are changed, and
    // escaping comes last, on the text as it will be shown.
    return shownName(QDir::toNativeSeparators(services::fromNativeBytes(e.path)));
}

// A file's name as the operator should look for it.
QString shownFile(const QString& path) {
    return shownName(QDir::toNativeSeparators(path));
}

// With no message from the system the bare code has to do. Otherwise both values go in through one
// arg() call, so a percent sign and digit inside the message are not taken for the place of the
// code.
QString systemText(int code, const std::string& message) {
    return message.empty()
               ? QStringLiteral("системная ошибка %1").arg(code)
               : QStringLiteral("%1 (код %2)").arg(utf8(message), QString::number(code));
}

// Gives the noun alone, in the form that agrees with n; the caller prints the number itself.
QString characterWord(long long n) {
    return sample::plural(n, QStringLiteral("символ"), QStringLiteral("символа"),
                          QStringLiteral("символов"));
}

// A Windows-1251 character as a message quotes it; a control character as a dot.
QString quoted(QChar c) {
    return QStringLiteral("«%1»").arg(c.isPrint() ? c : QChar(u'·'));
}

QString quoted(unsigned char byte) {
    // front() needs a non-empty string, so the conversion has to yield at least one character for
    // the byte. The cast through char only changes the type, not the bits, so bytes from 0x80 up
    // arrive intact.
    return quoted(utf8(sample::cp1251ToUtf8(std::string(1, static_cast<char>(byte)))).front());
}

// "«У» вместо «“», «Ф» вместо «”»": what comes out on the paper and what was typed.
QString instead(const QList<std::pair<QString, QString>>& pairs) {
    // The first of each pair is what gets printed and the second what was typed; swapping them
    // would turn the advice round. An empty list gives an empty string.
    QStringList said;
    for (const auto& [printed, typed] : pairs)
        said << QStringLiteral("%1 вместо %2").arg(printed, typed);
    return said.join(QStringLiteral(", "));
}

// Returns a clause without a full stop, because the callers place it after a colon and end the
// sentence themselves. The switch has no default, so a compiler that checks enum switches can
// point out a kind without a case.
QString fileReason(const services::FileError& e) {
    switch (e.kind) {
    case services::FileError::Kind::NotFound:
        return QStringLiteral("нет такого файла или папки");
    case services::FileError::Kind::AccessDenied:
        return QStringLiteral("нет прав доступа");
    case services::FileError::Kind::NotRegularFile:
        return QStringLiteral("это не обычный файл");
    case services::FileError::Kind::IsFolder:
        return QStringLiteral("это папка");
    case services::FileError::Kind::TooLarge:
        // The limit is kept in bytes and told in kilobytes by whole division, so a limit that is
        // not a multiple of 1024 would be shown rounded down.
        return QStringLiteral("файл больше %1 КБ, это не образец чека")
            .arg(services::kMaxSampleFileBytes / 1024);
    case services::FileError::Kind::DiskFull:
        return QStringLiteral("на диске нет места");
    case services::FileError::Kind::FolderNotWritable:
        return QStringLiteral("нет прав на запись в папку «%1», а файл сохраняется через новый "
                              "файл в ней")
            .arg(shownFile(e.folder));
    case services::FileError::Kind::OwnerNotKept:
        return QStringLiteral("у файла другой владелец или группа, и новому файлу их не передать: "
                              "файл оставлен как был");
    case services::FileError::Kind::NameLost:
        return QStringLiteral("в имени есть знаки, которые программа не смогла прочитать (на их "
                              "месте «\uFFFD»): переименуйте файл или укажите его в командной "
                              "строке");
    case services::FileError::Kind::LinkLoop:
        return QStringLiteral("символические ссылки ведут по кругу");
    case services::FileError::Kind::NoReader:
        return QStringLiteral("этот канал никто не читает");
    case services::FileError::Kind::System:
        break;
    }
    // System errors end up here: the system's own text is preferred, and the number is given only
    // when there is no text.
    return e.systemText.isEmpty() ? QStringLiteral("системная ошибка %1").arg(e.code)
                                  : e.systemText;
}

// "5 символов": the count and its noun, by the one rule of Russian counts.
QString counted(long long n, const char* one, const char* few, const char* many) {
    return QString::number(n) + u' ' + QString::fromUtf8(sample::plural(n, one, few, many));
}

} // namespace

// Makes a name visible on one line by walking its UTF-16 units and replacing those that would move
// the cursor, break the line or reorder the text. The order of the tests matters: whole surrogate
// pairs come first, then the units that stand for raw bytes, then the short escapes, then the
// general ranges that would otherwise swallow them.
QString shownName(const QString& name) {
    const auto hex = [](const char* prefix, int value, int width) {
        return QLatin1String(prefix) +
               QString::number(value, 16).toUpper().rightJustified(width, u'0');
    };
    QString shown;
    // Enough for a name with nothing to escape; each escape makes the result longer than the input
    // and the string then grows as needed.
    shown.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const char16_t u = c.unicode();
        // A high surrogate followed by a low one is a single character, such as an emoji, and is
        // copied whole. The length test comes before name[i + 1] is read, so a high half at the
        // very end goes on to the later tests.
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            shown += c;
            // The increment steps over the low half, which the next turn of the loop would
            // otherwise see as a surrogate without its pair.
            shown += name[++i];
        } else if (const int byte = services::escapedByte(u); byte >= 0) {
            // escapedByte() gives a value of zero or more when the unit stands for a single byte,
            // and a negative one otherwise. Such a unit is shown as that byte, in two digits.
            shown += hex("\\x", byte, 2);
        } else if (u == u'\n') {
            shown += QStringLiteral("\\n");
        } else if (u == u'\r') {
            shown += QStringLiteral("\\r");
        } else if (u == u'\t') {
            shown += QStringLiteral("\\t");
        } else if (u < 0x20 || u == 0x7F) {
            // The newline, carriage return and tab were taken by the branches above, so this one
            // gets the other controls below 0x20 and DEL: 0x1B becomes \x1B.
            shown += hex("\\x", u, 2);
        } else if (c.category() == QChar::Other_Control || c.isSurrogate() || u == 0x2028 ||
                   u == 0x2029 || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069)) {
            // C1 controls (U+009B starts a terminal's control sequence too), line separators,
            // the marks that turn text round, a surrogate without its pair: as \uXXXX, which a
            // byte never is.
            shown += hex("\\u", u, 4);
        } else {
            shown += c;
        }
    }
    return shown;
}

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

// Opens a sentence about a part, counted from 1. It ends without a blank, so the text that follows
// has to begin with one, as it does in lengthError() and misprintedPart().
QString partSubject(int part) {
    // Part 2 reads "Во 2 части", the others "В 1 части".
    return (part == 2 ? QStringLiteral("Во ") : QStringLiteral("В ")) +
           QStringLiteral("%1 части чека").arg(part);
}

QString lengthError(const sample::LengthError& error) {
    // "менее 2 символов!" and "более 254 символа !", the blank before "!" included.
    return partSubject(error.part) +
           (error.tooShort ? QStringLiteral(" менее %1 символов!").arg(sample::kMinPartLength)
                           : QStringLiteral(" более %1 символа !").arg(sample::kMaxPartLength));
}

QString misprintedPart(int part, const std::vector<sample::Misprint>& misprints) {
    // Four are enough to find and mend them; the rest are counted, so a pasted paragraph makes
    // a box of two lines, not of thirty-two.
    constexpr std::size_t kNamed = 4;
    QStringList lines;
    QList<std::pair<QString, QString>> pairs;
    int line = 0;
    // Closes the group collected so far under the number still held in line. With no pairs it adds
    // nothing, so the call made before the first misprint is harmless although line is still 0.
    const auto endLine = [&] {
        if (!pairs.isEmpty())
            lines << QStringLiteral("в строке %1 ").arg(line) + instead(pairs);
        pairs.clear();
    };
    for (std::size_t i = 0; i < misprints.size() && i < kNamed; ++i) {
        const sample::Misprint& m = misprints[i];
        if (m.line != line)
            endLine();
        // Has to follow endLine(), which needs the number of the group being closed, not of the
        // one being opened.
        line = m.line;
        pairs.append({quoted(sample::printedCapital(m.byte)), quoted(m.byte)});
    }
    // The last group has no change of line after it to close it, so without this call its pairs
    // would be lost.
    endLine();
    QString text = partSubject(part) +
                   (misprints.size() == 1 ? QStringLiteral(" принтер напечатает другую букву: ")
                                          : QStringLiteral(" принтер напечатает другие буквы: ")) +
                   lines.join(QStringLiteral("; "));
    if (misprints.size() > kNamed) {
        // Cannot wrap round, because the size is known here to be above kNamed. Six misprints
        // leave 2, which reads "и ещё 2 символа".
        const auto rest = static_cast<long long>(misprints.size() - kNamed);
        text += QStringLiteral(" и ещё %1 %2").arg(rest).arg(characterWord(rest));
    }
    return text + (misprints.size() == 1 ? QStringLiteral(". Замените этот символ.")
                                         : QStringLiteral(". Замените эти символы."));
}

// Gives one line of text for each part that has misprints, in the order of the parts, and an empty
// string when there are none. checkStatus() relies on that empty string to tell a receipt free of
// misprints.
QString misprintReport(const sample::CheckResult& result) {
    QStringList parts;
    for (std::size_t i = 0; i < result.misprints.size(); ++i) {
        if (!result.misprints[i].empty())
            parts << misprintedPart(static_cast<int>(i) + 1, result.misprints[i]);
    }
    return parts.join(u'\n');
}

// Joins the report into a single line for the status. A caret out of place is told first, with any
// misprints after it; the ready text is left for a receipt that has neither trouble.
QString checkStatus(const sample::CheckResult& result) {
    const QString report = misprintReport(result).replace(u'\n', u' ');
    if (!result.caretsInPlace())
        return report.isEmpty() ? statusFixCaret() : statusFixCaret() + u' ' + report;
    // No "ready" before a receipt that would come out with other letters.
    return report.isEmpty() ? statusReady() : report;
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
    // The cut is made on the bytes before conversion. Windows-1251 has one byte to a character, so
    // 40 bytes are 40 characters, whereas a cut in UTF-8 could split a letter.
    for (const QChar c : utf8(sample::cp1251ToUtf8(line.substr(0, kShown))))
        shown += c.isPrint() ? c : QChar(u'·');
    // Measured on the original line, so exactly 40 bytes are shown whole and 41 bring the
    // ellipsis.
    if (line.size() > kShown)
        shown += QChar(u'…');
    return QStringLiteral("'%1' is not a valid integer value.").arg(shown);
}

// Words the cause of a port error together with what the operator can do about it. An empty string
// means there is nothing to explain, and printStatus() then leaves its own sentence as it is. The
// advice argument changes only the text for a missing device, when other ports were found.
QString linkReason(const print::LinkError& e, const QStringList& knownPorts, Advice advice) {
    using Kind = print::LinkError::Kind;
    switch (e.kind) {
    case Kind::None:
        return {};
    case Kind::NoPortName:
        return QStringLiteral("Порт не указан: выберите его в списке «СОМ порт».");
    case Kind::NotFound:
        // Tested first because both texts below list the ports that were found, and with an empty
        // list they would offer nothing to choose from.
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
        // With a group known, the advice can be an exact command. The mark %2 stands in the text
        // twice, and arg() fills both places with the group's name.
        if (!e.group.empty())
            return QStringLiteral("Нет доступа к %1: добавьте пользователя в группу %2 "
                                  "(sudo usermod -aG %2 $USER) и войдите в систему заново.")
                .arg(device(e), utf8(e.group));
        return QStringLiteral("Нет доступа к %1: попросите администратора дать права на это "
                              "устройство.")
            .arg(device(e));
    case Kind::Busy:
        // The Busy texts run from the most exact knowledge to the least: a program holding the
        // port, then a port left exclusive with the program at its far end known, then the same
        // without that program, then no details. The narrower exclusiveLeft test has to precede
        // the wider one, or the program to restart would never be named.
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
    // Reached only for a kind that has no case above; the empty result reads as no reason.
    return {};
}

QString printStatus(const print::PrintOutcome& outcome, const QStringList& knownPorts,
                    Advice advice) {
    using Status = print::PrintOutcome::Status;
    // Adds the reason after a blank, or returns the text untouched when linkReason() has nothing
    // to say, so that no stray blank is left at the end.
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
        // Says that the receipt was not sent, so this status fits only a job stopped before any
        // part went out. The limit is that of the print code, in bytes, not the
        // sample::kMaxPartLength used by lengthError().
        return partSubject(outcome.part) +
               QStringLiteral(" более %1 символов, чек не отправлен.").arg(print::kMaxPartBytes);
    case Status::SendFailed:
        return withReason(QStringLiteral("Сбой передачи на СОМ порт (%1 часть), чек не напечатан.")
                              .arg(outcome.part));
    }
    return {};
}

// The name and the reason go in through a single arg() call, here and in the save messages. With
// two calls in a row, a file named "%2" would receive the reason in the middle of its name.
QString loadFailed(const QString& path, const services::FileError& error) {
    return QStringLiteral("Не удалось прочитать файл «%1»: %2.")
        .arg(shownFile(path), fileReason(error));
}

QString saveFailed(const QString& path, const services::FileError& error) {
    return QStringLiteral("Не удалось сохранить образец в файл «%1»: %2.")
        .arg(shownFile(path), fileReason(error));
}

QString previewTitle() {
    return QStringLiteral("Просмотр чека");
}

QString previewBrightness(int brightness) {
    return QStringLiteral("Яркость печати: %1").arg(brightness);
}

QString previewPartHeading(int part, bool tall) {
    return QStringLiteral("%1 часть чека, шрифт %2")
        .arg(part)
        .arg(tall ? QStringLiteral("высокий") : QStringLiteral("обычный"));
}

// The noun follows the count, so 21 gives "21 символ" and 22 gives "22 символа". The width of 16
// is written in the text itself and has to be changed here if the paper width changes.
QString previewOverlong(int characters) {
    return QStringLiteral("← %1 %2, на бумаге не более 16")
        .arg(characters)
        .arg(characterWord(characters));
}

// Uses the same wording as misprintedPart(), but lists the pairs without a limit and without line
// numbers.
QString previewMisprints(const QList<std::pair<QChar, QChar>>& printedInstead) {
    QList<std::pair<QString, QString>> pairs;
    for (const auto& [printed, typed] : printedInstead)
        pairs.append({quoted(printed), quoted(typed)});
    return QStringLiteral("← ") + instead(pairs);
}

QString previewPaperName() {
    return QStringLiteral("Чек на бумаге");
}

QString previewSavePicture() {
    return QStringLiteral("Сохранить рисунок…");
}

// Qt file dialogs take the pattern from the brackets, so the bracketed part has to stay a valid
// wildcard if the wording changes.
QString previewPictureFilter() {
    return QStringLiteral("Рисунок PNG (*.png)");
}

QString pictureSaveFailed(const QString& path, const services::FileError& error) {
    return QStringLiteral("Не удалось сохранить рисунок в файл «%1»: %2.")
        .arg(shownFile(path), fileReason(error));
}

QString loadSampleCaption() {
    return QStringLiteral("Загрузить образец чека");
}

QString saveSampleCaption() {
    return QStringLiteral("Сохранить образец чека");
}

QString saveLogCaption() {
    return QStringLiteral("Сохранить журнал обмена");
}

QString savePictureCaption() {
    return QStringLiteral("Сохранить рисунок чека");
}

QString fileTypeFolder() {
    return QStringLiteral("Папка");
}

QString fileTypeDrive() {
    return QStringLiteral("Диск");
}

// Gives whole bytes below 1024 and a scaled unit from there on. 1536 bytes become 1.5 and read
// "1,5 КБ"; 10485760 bytes become 10240, then 10, and read "10 МБ".
QString fileSize(qint64 bytes) {
    // Qt says "2 байты" and "1,50 KiB"; a sample is a few hundred bytes, a folder may hold more.
    if (bytes < 1024)
        return QStringLiteral("%1 %2").arg(bytes).arg(sample::plural(
            bytes, QStringLiteral("байт"), QStringLiteral("байта"), QStringLiteral("байт")));
    // A fixed locale keeps the decimal comma in step with the Russian units, whatever the user's
    // own locale is.
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const char* const units[] = {"КБ", "МБ", "ГБ", "ТБ"};
    double size = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // The first division has already been made, so unit 0 is the kilobyte. The second condition
    // stops at the last unit, and larger sizes simply show a bigger number of terabytes.
    while (size >= 1024 && unit + 1 < std::size(units)) {
        size /= 1024;
        ++unit;
    }
    // One decimal is kept below 10, where rounding to a whole number would lose much of the value;
    // from 10 up the number is whole.
    return QStringLiteral("%1 %2").arg(russian.toString(size, 'f', size < 10 ? 1 : 0),
                                       QString::fromUtf8(units[unit]));
}

QString portAbsent() {
    return QStringLiteral("нет на этом компьютере");
}

QString portNoAccess() {
    return QStringLiteral("нет доступа для этого пользователя");
}

// The defaults, the brightness range and the exit codes are plain text here, not taken from
// constants such as print::kMinBrightness, so a change to them elsewhere has to be repeated by
// hand. The columns are aligned with blanks, and the text brings its own final newline.
QString commandLineHelp() {
    return QStringLiteral(
        "Печать образца чека на чековом принтере.\n"
        "\n"
        "Использование:\n"
        "  chekprint [ФАЙЛ.chek]       открыть окно, с образцом из файла\n"
        "  chekprint --print ФАЙЛ.chek [--port ПОРТ] [--brightness N] [--tall СПИСОК]\n"
        "                  [--log ЖУРНАЛ]\n"
        "                              напечатать образец, как кнопка «Печать»\n"
        "  chekprint --dump ФАЙЛ.chek [--brightness N] [--tall СПИСОК] [--output ВЫХОД]\n"
        "                              записать байты для принтера вместо порта\n"
        "  chekprint --preview ФАЙЛ.chek [--brightness N] [--tall СПИСОК]\n"
        "                              показать чек текстом, как он выйдет на бумаге\n"
        "  chekprint --list-ports      перечислить известные порты с описаниями\n"
        "  chekprint --help | --version\n"
        "\n"
        "Параметры:\n"
        "  --port ПОРТ         порт, как его вводят в поле «СОМ порт» (по умолчанию COM1)\n"
        "  --brightness N      яркость печати от 1 до 8 (по умолчанию 4)\n"
        "  --tall СПИСОК       части с высоким шрифтом через запятую (по умолчанию 1,3;\n"
        "                      пустой список: все части обычным шрифтом)\n"
        "  --output ВЫХОД      файл для --dump (по умолчанию и «-»: стандартный вывод)\n"
        "  --log ЖУРНАЛ        записать журнал обмена с принтером в файл; «-»: в стандартный\n"
        "                      поток ошибок, по строке по мере печати. Проверяется до порта:\n"
        "                      не годится (образец, терминал, папка...) - чек не отправлен\n"
        "\n"
        "Состояние печати пишется в стандартный вывод, за ним итог ответов принтера:\n"
        "«... в порядке», «Принтер не ответил ...» или «... (эхо) ...»; ошибки пишутся\n"
        "в стандартный поток ошибок.\n"
        "Окно для этого не нужно: команды работают и без графического сеанса.\n"
        "\n"
        "Коды завершения: 0 готово; 64 неверный параметр или значение; 65 файл не образец\n"
        "чека или образец не печатается; 66 файл не читается; 69 порт не открывается;\n"
        "73 выходной файл или журнал не создаётся; 74 сбой передачи или записи. После\n"
        "--print код 0 значит, что чек ушёл в порт, что бы ни ответил принтер: это говорит\n"
        "итог.\n");
}

QString noCommand() {
    return QStringLiteral("не указано, что делать: --print, --dump, --preview или --list-ports.");
}

QString unknownOption(const QString& option) {
    return QStringLiteral("неизвестный параметр «%1».").arg(option);
}

QString missingValue(const QString& option) {
    return QStringLiteral("параметру %1 нужно значение.").arg(option);
}

QString unexpectedValue(const QString& option) {
    return QStringLiteral("параметр %1 не принимает значения.").arg(option);
}

QString optionNotForMode(const QString& option, const QString& mode) {
    return QStringLiteral("параметр %1 не относится к %2.").arg(option, mode);
}

QString twoModes(const QString& first, const QString& second) {
    return QStringLiteral("%1 и %2 нельзя указать вместе.").arg(first, second);
}

QString missingSampleFile(const QString& mode) {
    return QStringLiteral("для %1 нужен файл образца (ФАЙЛ.chek).").arg(mode);
}

// The argument is whatever was typed, so it is escaped before it is quoted back to a terminal.
QString extraArgument(const QString& argument) {
    return QStringLiteral("лишний аргумент «%1».").arg(shownName(argument));
}

QString badBrightness(const QString& value) {
    // One arg() for all three: a value typed as "%2" must not take the next number's place.
    return QStringLiteral("яркость «%1» не число от %2 до %3.")
        .arg(value, QString::number(print::kMinBrightness), QString::number(print::kMaxBrightness));
}

QString badTallList(const QString& item) {
    return QStringLiteral("в списке --tall «%1» не номер части: части от 1 до %2.")
        .arg(item, QString::number(sample::kPartCount));
}

// No full stop follows the reason, so the reason has to bring its own, as the text of
// badCountLine() does.
QString malformedSample(const QString& path, const QString& reason) {
    return QStringLiteral("файл «%1» не образец чека: %2").arg(shownFile(path), reason);
}

QString streamSaveFailed(const QString& path, const services::FileError& error) {
    return QStringLiteral("Не удалось записать байты для принтера в файл «%1»: %2.")
        .arg(shownFile(path), fileReason(error));
}

QString outputFailed() {
    return QStringLiteral("не удалось записать в стандартный вывод.");
}

QString noDisplay() {
    return QStringLiteral("нет графического сеанса (не заданы DISPLAY и WAYLAND_DISPLAY), окну "
                          "негде открыться. Без окна: chekprint --print, --dump, --preview; "
                          "подробнее: chekprint --help");
}

QString sampleLineTooLong(const QString& path, int line) {
    return QStringLiteral("Файл «%1» не загружен: строка %2 длиннее %3 символов, а в части чека "
                          "их не больше %4. Это не образец чека.")
        .arg(shownName(path), QString::number(line), QString::number(services::kMaxSampleLineBytes),
             QString::number(sample::kMaxPartLength));
}

// Picks a clause for the fault and sets it into one common sentence that also names the commands
// that work without a window. Each clause therefore starts in lower case and has no full stop.
QString windowUnusable(const services::WindowLibrary& library) {
    using Fault = services::WindowLibrary::Fault;
    const QString path = shownName(library.path);
    QString what;
    switch (library.fault) {
    // None shares the text of Missing, so the sentence has a cause even when no fault was
    // recorded.
    case Fault::None:
    case Fault::Missing:
        what = QStringLiteral("нет его библиотеки %1").arg(path);
        break;
    case Fault::NotRegularFile:
        what = QStringLiteral("его библиотека %1 — не обычный файл").arg(path);
        break;
    case Fault::Unreadable:
        what = QStringLiteral("его библиотеку %1 не прочитать: %2").arg(path, library.why);
        break;
    case Fault::NotElf:
        what = QStringLiteral("файл %1 — не библиотека: в нём нет заголовка ELF").arg(path);
        break;
    case Fault::OtherSystem:
        what = QStringLiteral("библиотека %1 собрана для другой системы или другого процессора")
                   .arg(path);
        break;
    case Fault::Truncated:
        // Both numbers are given because their difference is the evidence: the file holds fewer
        // bytes than its own headers call for.
        what = QStringLiteral("его библиотека %1 повреждена: в файле %2 байт, а по её же "
                              "заголовкам их не меньше %3")
                   .arg(path, QString::number(library.size), QString::number(library.needed));
        break;
    case Fault::WillNotLoad:
        what = QStringLiteral("его библиотека %1 не загружается: %2").arg(path, library.why);
        break;
    case Fault::NoEntry:
        // For this fault library.why is set in as the name of the entry that was not found, not as
        // an explanation as in the cases above.
        what = QStringLiteral("%1 — не библиотека окна этой программы, а другая: в ней нет "
                              "входа %2")
                   .arg(path, library.why);
        break;
    }
    return QStringLiteral("окно не открывается: %1 (переустановите программу). Без окна "
                          "работают chekprint --print, --dump, --preview")
        .arg(what);
}

QString seeHelp() {
    return QStringLiteral("Подробнее: chekprint --help");
}

QString streamToTerminal() {
    return QStringLiteral("байты для принтера не выводятся на терминал: укажите --output ФАЙЛ "
                          "или направьте вывод в файл или программу (> ФАЙЛ, | xxd).");
}

QString outputIsTerminal(const QString& path) {
    return QStringLiteral("«%1» — терминал, а байты для принтера на терминал не выводятся: "
                          "укажите в --output файл или направьте вывод в программу (| xxd).")
        .arg(QDir::toNativeSeparators(path));
}

namespace {

QString ms(std::chrono::microseconds us) {
    // Adding half a millisecond before the whole division rounds to the nearest one for durations
    // that are not negative: 1499 µs gives 1 and 1500 µs gives 2.
    return QStringLiteral("%1 мс").arg((us.count() + 500) / 1000);
}

// "1 часть", "1 и 3 части": parts 1 to 3 whose reply was `had`.
QString partsWhere(const services::LinkVerdict& v, bool had) {
    QStringList numbers;
    for (std::size_t i = 0; i < v.answered.size(); ++i) {
        if (v.answered[i] == had)
            numbers << QString::number(i + 1);
    }
    // takeLast() needs a non-empty list, so some part must match had. verdict() asks for both
    // values under SomeReplies, which means that verdict has to come with at least one part
    // answered and one not.
    const QString last = numbers.takeLast();
    if (numbers.isEmpty())
        return last + QStringLiteral(" часть");
    // Commas separate all but the last two numbers: parts 1, 2 and 3 give "1, 2 и 3 части".
    return numbers.join(QStringLiteral(", ")) + QStringLiteral(" и ") + last +
           QStringLiteral(" части");
}

} // namespace

// Returns two lines without a newline at the end. The names are compared as given, before
// escaping, and the device is added in brackets only when it differs from the port.
QString logHeading(const QString& port, const QString& device, const QDateTime& started,
                   const QString& version) {
    // The device too where the name stands for another (COM1 for /dev/ttyS0, ttyUSB0).
    const QString where = device.isEmpty() || device == port
                              ? shownName(port)
                              : QStringLiteral("%1 (%2)").arg(shownName(port), shownName(device));
    return QStringLiteral("Журнал обмена с принтером: порт %1, %2, %3\n"
                          "→ байты к принтеру, ← байты от принтера, · что было; время в секундах "
                          "от открытия порта.")
        .arg(where, started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), version);
}

// Words one event of a job. The text does not carry the time since opening that logHeading()
// speaks of; the durations in it are those of the event itself.
QString logEvent(const print::JobEvent& e) {
    using Kind = print::JobEvent::Kind;
    const QString part = QStringLiteral("%1 часть").arg(e.part);
    switch (e.kind) {
    case Kind::Open:
        // The speed and the format are fixed words, not read from the port, so they have to match
        // the settings the port is really opened with.
        return e.ok ? QStringLiteral("· порт открыт: 9600 бод, 8N1")
                    : QStringLiteral("· порт не открылся");
    case Kind::Block:
    case Kind::Read: {
        // The separator given to toHex() puts a blank between bytes: 0x0A and 0xFF read "0A FF".
        QString hex = QString::fromLatin1(QByteArray::fromStdString(e.bytes).toHex(' ').toUpper());
        return (e.kind == Kind::Block ? QStringLiteral("→ ") : QStringLiteral("← ")) + hex;
    }
    case Kind::WriteFailed:
        // The word "после" calls for the genitive, hence forms unlike those in fileSize(): 1
        // байта, but 2 байт and 5 байт.
        return QStringLiteral("· %1: сбой передачи после %2")
            .arg(part, counted(static_cast<long long>(e.bytes.size()), "байта", "байт", "байт"));
    case Kind::Pausing:
        // The number is set in directly because the ready-made part text is in the nominative and
        // would not fit after "после".
        return QStringLiteral("· пауза %1 после %2 части: %3")
            .arg(ms(e.duration), QString::number(e.part),
                 counted(e.lines, "строка", "строки", "строк"));
    case Kind::Wait:
        switch (e.reply) {
        case print::SerialLink::ReadResult::Byte:
            return QStringLiteral("· %1: ответ через %2").arg(part, ms(e.duration));
        case print::SerialLink::ReadResult::TimedOut:
            return QStringLiteral("· %1: нет ответа за %2").arg(part, ms(e.duration));
        case print::SerialLink::ReadResult::Failed:
            // Leaves only the inner switch; the return just after it then words the broken line.
            break;
        }
        return QStringLiteral("· %1: линия оборвалась в ожидании ответа, через %2")
            .arg(part, ms(e.duration));
    case Kind::Drain:
        return e.ok ? QStringLiteral("· линия приняла конец 4 части за %1").arg(ms(e.duration))
                    : QStringLiteral("· 4 часть: линия не приняла конец, через %1")
                          .arg(ms(e.duration));
    case Kind::Close:
        return e.ok ? QStringLiteral("· порт закрыт")
                    : QStringLiteral("· порт закрыт, но байты из очереди не ушли");
    }
    return {};
}

// Gives the closing judgement on the printer's replies. When the job itself failed, the replies
// prove nothing, so the status passed in comes back unchanged.
QString verdict(const services::LinkVerdict& v, const QString& status) {
    using Kind = services::LinkVerdict::Kind;
    switch (v.kind) {
    case Kind::Answered:
        return QStringLiteral("Принтер ответил на 1, 2 и 3 части: связь с принтером в порядке.");
    case Kind::NoReply:
        return QStringLiteral(
            "Принтер не ответил ни на одну часть: чек ушёл в порт, но до принтера, видимо, не "
            "дошёл. Проверьте, включён ли принтер и есть ли бумага; кабель (для принтера нужен "
            "перекрёстный, нуль-модемный, а не прямой); тот ли это порт; скорость порта "
            "принтера: 9600 бод, 8N1.");
    case Kind::SomeReplies:
        // The wait of 1 second is part of the text and has to agree with the reply timeout really
        // used.
        return QStringLiteral("Принтер ответил на %1, но не ответил на %2 за 1 с: связь есть, "
                              "проверьте бумагу, разъёмы кабеля и помехи на линии.")
            .arg(partsWhere(v, true), partsWhere(v, false));
    case Kind::Echo:
        return QStringLiteral("Из порта вернулись те же байты, что ушли в него (эхо): к порту "
                              "подключена заглушка-петля, терминал с эхом или другое устройство, "
                              "а не принтер; ответов принтера нет.");
    case Kind::Failed:
        break;
    }
    return status;
}

// The short form for a place with little room, pointing to the log for the details. It is empty
// when the printer answered or the job failed, so the caller has to expect an empty string.
QString verdictShort(const services::LinkVerdict& v) {
    using Kind = services::LinkVerdict::Kind;
    switch (v.kind) {
    case Kind::NoReply:
        return QStringLiteral("Принтер не ответил: см. «Журнал обмена».");
    case Kind::SomeReplies:
        return QStringLiteral("Принтер не ответил на %1: см. «Журнал обмена».")
            .arg(partsWhere(v, false));
    case Kind::Echo:
        return QStringLiteral("Вместо ответов пришло эхо: см. «Журнал обмена».");
    case Kind::Answered:
    case Kind::Failed:
        break;
    }
    return {};
}

QString logWindowTitle() {
    return QStringLiteral("Журнал обмена");
}

QString logNoJobYet() {
    return QStringLiteral("Печати ещё не было: журнал обмена с принтером появится здесь после "
                          "первого нажатия «Печать».");
}

QString logSaveButton() {
    return QStringLiteral("Сохранить журнал…");
}

QString logFileFilter() {
    return QStringLiteral("Текстовый файл (*.txt)");
}

QString logStatusLine(const QString& status) {
    return QStringLiteral("Строка состояния: %1").arg(status);
}

QString logSaveFailed(const QString& path, const services::FileError& error) {
    return QStringLiteral("Не удалось сохранить журнал обмена в файл «%1»: %2.")
        .arg(shownFile(path), fileReason(error));
}

// This message and the next two state that the receipt was not sent, so they hold true only if the
// log is checked before the job starts.
QString logIsTheSample(const QString& path) {
    return QStringLiteral("журнал обмена не пишется в файл образца «%1»: он заменил бы образец. "
                          "Чек не отправлен: укажите в --log другой файл.")
        .arg(shownFile(path));
}

QString logIsTerminal(const QString& path) {
    return QStringLiteral("журнал обмена не пишется на терминал или порт «%1»: он попал бы на "
                          "экран или в принтер. Чек не отправлен: укажите в --log файл, или "
                          "«-» для стандартного вывода ошибок.")
        .arg(shownFile(path));
}

QString logRefused(const QString& path, const services::FileError& error) {
    return QStringLiteral("журнал обмена не записать в «%1»: %2. Чек не отправлен: укажите в "
                          "--log другой файл.")
        .arg(shownFile(path), fileReason(error));
}

QString progressName() {
    return QStringLiteral("Ход печати");
}

QString progressThenClose() {
    // QProgressBar replaces %p with the percentage, and the second percent sign is the one shown.
    // The string is a format for the bar, not a template for arg().
    return QStringLiteral("%p%, затем окно закроется");
}

// The status follows the full stop as a sentence of its own, so it has to be a complete one.
QString endedAfterTheJob(const QString& status) {
    return QStringLiteral("Программа завершается во время печати: задание доведено до конца, "
                          "порт закрыт. %1")
        .arg(status);
}

} // namespace texts
