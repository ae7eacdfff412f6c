// The sample file and the other files: why one could not be read or written, what is wrong in
// a sample file, and the file dialogs' captions and columns.
#include "messages.h"
#include "messages_p.h"

#include "files.h"
#include "samplefile.h"

#include "sample/chekfile.h"
#include "sample/cp1251.h"
#include "sample/plural.h"

#include <QDir>
#include <QLocale>

namespace texts {

using detail::fileReason;
using detail::shownFile;
using detail::utf8;

namespace detail {

// The separators are converted first, which changes the path on Windows only, and the result is
// then prepared for display. The outcome is for messages and must not be used to open the file.
QString shownFile(const QString& path) {
    return shownName(QDir::toNativeSeparators(path));
}

// Gives a clause in lower case without a full stop, because the callers set it between "«имя»: "
// and their own ".". A new kind has to keep that form to read well in every message about loading
// and saving.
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
    // The limit is kept in bytes and shown in whole kilobytes; the integer division drops a
    // remainder, so a limit that is no multiple of 1024 would be shown too low.
    case services::FileError::Kind::TooLarge:
        return QStringLiteral("файл больше %1 КБ, это не образец чека")
            .arg(services::kMaxSampleFileBytes / 1024);
    case services::FileError::Kind::DiskFull:
        return QStringLiteral("на диске нет места");
    // The folder is named because it is what lacks the permission: the file itself may be writable
    // and the save still fails, as a new file has to be made beside it.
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
    // Leaves the switch for the general answer below, which a kind without a case would reach too.
    case services::FileError::Kind::System:
        break;
    }
    // The system's own words come first; the bare number, as in "системная ошибка 5", is used only
    // when there are none.
    return e.systemText.isEmpty() ? QStringLiteral("системная ошибка %1").arg(e.code)
                                  : e.systemText;
}

} // namespace detail

// Name and reason go in by one arg() call, so a file called "a%2.chek" is shown under that name
// and does not swallow the reason.
QString loadFailed(const QString& path, const services::FileError& error) {
    return QStringLiteral("Не удалось прочитать файл «%1»: %2.")
        .arg(shownFile(path), fileReason(error));
}

QString saveFailed(const QString& path, const services::FileError& error) {
    return QStringLiteral("Не удалось сохранить образец в файл «%1»: %2.")
        .arg(shownFile(path), fileReason(error));
}

// partSubject() supplies the beginning, so the text here starts with a blank: for part 2 it reads
// "Во 2 части чека более ...".
QString tooManyLinesToSave(int part) {
    return partSubject(part) +
           QStringLiteral(" более %1 строк, образец не сохранён.").arg(sample::kMaxStoredLines);
}

QString badCountLine(std::string_view line) {
    // A line of a megabyte would make a message box taller than any screen: 40 characters
    // show what is wrong, and control bytes are shown as dots.
    constexpr std::size_t kShown = 40;
    QString shown;
    // The line is cut before it is converted: in cp1251 a character is one byte, so 40 bytes are
    // 40 characters. Cutting the UTF-8 text could split a Cyrillic letter, which takes two bytes
    // there.
    for (const QChar c : utf8(sample::cp1251ToUtf8(line.substr(0, kShown))))
        shown += c.isPrint() ? c : QChar(u'·');
    // Compares the uncut length: a line of exactly 40 bytes is shown whole, one of 41 as its first
    // 40 characters and "…".
    if (line.size() > kShown)
        shown += QChar(u'…');
    return QStringLiteral("'%1' is not a valid integer value.").arg(shown);
}

// Two limits are named: the one the line broke and the smaller one for a whole part, which
// explains why such a file cannot be a sample.
QString sampleLineTooLong(const QString& path, int line) {
    return QStringLiteral("Файл «%1» не загружен: строка %2 длиннее %3 символов, а в части чека "
                          "их не больше %4. Это не образец чека.")
        .arg(shownName(path), QString::number(line), QString::number(services::kMaxSampleLineBytes),
             QString::number(sample::kMaxPartLength));
}

// The count picks the form of both words, so they agree: "1 строка обрезана", "2 строки обрезаны",
// "5 строк обрезано".
QString pastedLinesCut(int lines) {
    return QStringLiteral("Вставленный текст укорочен: %1 %2 %3 до %4 символов, а в части чека их "
                          "не больше %5. Остальное вставлено как было.")
        .arg(QString::number(lines),
             QString::fromUtf8(sample::plural(lines, "строка", "строки", "строк")),
             QString::fromUtf8(sample::plural(lines, "обрезана", "обрезаны", "обрезано")),
             QString::number(services::kMaxSampleLineBytes),
             QString::number(sample::kMaxPartLength));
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

QString fileSize(qint64 bytes) {
    // Qt says "2 байты" and "1,50 KiB"; a sample is a few hundred bytes, a folder may hold more.
    if (bytes < 1024)
        return QStringLiteral("%1 %2").arg(bytes).arg(sample::plural(
            bytes, QStringLiteral("байт"), QStringLiteral("байта"), QStringLiteral("байт")));
    // The locale is fixed, so the decimal comma does not depend on the system's settings.
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const char* const units[] = {"КБ", "МБ", "ГБ", "ТБ"};
    // This first division already makes kilobytes, which is why unit 0 is "КБ"; sizes under 1024
    // have returned above.
    double size = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // The second condition stops at the last unit: a size beyond 1024 ТБ stays in ТБ with a larger
    // number instead of running past the array.
    while (size >= 1024 && unit + 1 < std::size(units)) {
        size /= 1024;
        ++unit;
    }
    // One decimal below 10, none from there on: 1536 bytes give "1,5 КБ", 12582912 give "12 МБ",
    // and 1024 give "1,0 КБ".
    return QStringLiteral("%1 %2").arg(russian.toString(size, 'f', size < 10 ? 1 : 0),
                                       QString::fromUtf8(units[unit]));
}

} // namespace texts
