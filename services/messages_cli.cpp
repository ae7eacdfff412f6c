// The command line: its help, its mistakes, what --dump and --output refuse, and why the
// window cannot open.
#include "messages.h"
#include "messages_p.h"

#include "windowlibrary.h"

#include "print/bytestream.h"
#include "sample/chekfile.h"
#include "sample/plural.h"
#include "sample/receipt.h"

#include <QDir>
#include <QStringList>

namespace texts {

using detail::fileReason;
using detail::shownFile;

namespace {

// The parts in the tall font at start, as --tall lists them: "1,3".
QString tallAtStart() {
    // Entries of sample::kTallAtStart count from 0 and the parts from 1, hence i + 1: true at
    // indexes 0 and 2 comes out as "1,3", which is the form --tall itself is given in. With no
    // entry set the result is an empty string.
    QStringList parts;
    for (std::size_t i = 0; i < sample::kTallAtStart.size(); ++i) {
        if (sample::kTallAtStart[i])
            parts << QString::number(i + 1);
    }
    return parts.join(u',');
}

// The sample file, as the help and the messages name it.
QString sampleFileValue() {
    // The help, the value names and missingSampleFile() take the word from here, so an error names
    // the file exactly as the help does.
    return QStringLiteral("ФАЙЛ.chek");
}

// Each option's texts: the name of its value (empty for none) and what the help says of it
// beside its name, its lines broken where the help breaks them; the defaults from the
// constants the command line starts with.
struct OptionText {
    QString value;
    QString help;
};

// Both texts of an option come from this one switch: optionValue() and withValue() take the
// value's name, commandLineHelp() the description. The switch has no default, so a compiler that
// warns about unhandled enumerators can point at a new option. An id without a case gets two empty
// strings and appears in the help as a bare name.
OptionText optionText(services::OptionId id) {
    using services::OptionId;
    switch (id) {
    case OptionId::Print:
        return {sampleFileValue(), QStringLiteral("напечатать образец, как кнопка «Печать»")};
    case OptionId::Dump:
        return {sampleFileValue(), QStringLiteral("записать байты для принтера вместо порта")};
    case OptionId::Preview:
        return {sampleFileValue(), QStringLiteral("показать чек текстом, как он выйдет на бумаге")};
    case OptionId::ListPorts:
        return {{}, QStringLiteral("перечислить известные порты с описаниями")};
    case OptionId::Help:
    // These two need no texts: the help gives them by name alone, together on one line.
    case OptionId::Version:
        return {};
    case OptionId::Port:
        return {QStringLiteral("ПОРТ"),
                QStringLiteral("порт, как его вводят в поле «СОМ порт» (по умолчанию %1)")
                    .arg(QLatin1String(services::kDefaultPort))};
    case OptionId::Brightness:
        // Chained arg() calls fill the lowest-numbered place left at each step. That works here
        // because the inserted values are numbers and cannot contain a "%2" of their own.
        return {QStringLiteral("N"), QStringLiteral("яркость печати от %1 до %2 (по умолчанию %3)")
                                         .arg(print::kMinBrightness)
                                         .arg(print::kMaxBrightness)
                                         .arg(print::kDefaultBrightness)};
    case OptionId::Tall:
        // The line feed within this text is deliberate: addEntry() indents what follows it to the
        // description column. Further lines must be broken by hand here, as nothing wraps a
        // description.
        return {QStringLiteral("СПИСОК"),
                QStringLiteral("части с высоким шрифтом через запятую (по умолчанию %1;\n"
                               "пустой список: все части обычным шрифтом)")
                    .arg(tallAtStart())};
    case OptionId::Output:
        return {QStringLiteral("ВЫХОД"),
                QStringLiteral("файл для --dump (по умолчанию и «-»: стандартный вывод)")};
    case OptionId::Log:
        return {QStringLiteral("ЖУРНАЛ"),
                QStringLiteral("записать журнал обмена с принтером в файл; «-»: в стандартный\n"
                               "поток ошибок, по строке по мере печати. Проверяется до порта:\n"
                               "не годится (образец, терминал, папка...) - чек не отправлен")};
    }
    return {};
}

// The help's columns: where a command's description and a setting's begin, how wide a usage
// line may be, and where its continuation begins.
constexpr qsizetype kUsageColumn = 30;
constexpr qsizetype kSettingColumn = 22;
// A usage line may be exactly this long; commandUsage() breaks only when a setting would pass it.
constexpr qsizetype kUsageWidth = 80;
constexpr qsizetype kUsageContinued = 18;

// "--port ПОРТ", "--help".
QString withValue(const services::CommandLineOption& option) {
    // The empty value name, not the option's takesValue flag, decides whether a word follows the
    // name. An option that takes a value therefore needs its name in optionText(), or the help
    // shows it as if it took none.
    const QString value = optionText(option.id).value;
    const QString name = QLatin1String(option.name);
    return value.isEmpty() ? name : name + u' ' + value;
}

// "  chekprint --dump ФАЙЛ.chek [--brightness N] ...": the command with every setting it takes,
// the line broken before a setting that would pass the width.
QString commandUsage(const services::CommandLineOption& command) {
    QString usage = QStringLiteral("  chekprint ") + withValue(command);
    // Index in `usage` where the current line begins, so that usage.size() - lineStart is the
    // length of that line alone, however many lines came before.
    qsizetype lineStart = 0;
    for (const services::CommandLineOption& setting : services::kCommandLineOptions) {
        // `commands` is a set of bits, one for each command that accepts the setting. Options
        // without this command's bit are left out of its usage.
        if (!(setting.commands & services::commandBit(command.command)))
            continue;
        const QString item = QStringLiteral("[%1]").arg(withValue(setting));
        // The 1 is the space before the item. "[--tall СПИСОК]" has 15 characters: after 64 it
        // still fits (64 + 1 + 15 = 80), after 65 it moves to a new line. An item is never split,
        // so one too long for a whole line would still pass the width.
        if (usage.size() - lineStart + 1 + item.size() > kUsageWidth) {
            usage += u'\n';
            // Taken after the line feed and before the indent: the line feed must not count
            // towards the new line's width, the indent must.
            lineStart = usage.size();
            usage += QString(kUsageContinued, u' ');
        } else {
            usage += u' ';
        }
        usage += item;
    }
    return usage;
}

// An entry of the help: `head`, then the description's lines from `column` on, the first beside
// the head's last line where it leaves room, below it otherwise.
void addEntry(QString& help, const QString& head, qsizetype column, const QString& description) {
    // Entries are appended one after another, so `help` has to end with a line feed on entry; the
    // one added at the end keeps that true for the next call.
    help += head;
    // Without a description nothing is padded, so the line has no trailing blanks and `column`
    // does not matter.
    if (!description.isEmpty()) {
        // Length of the head's last line. For a head of one line lastIndexOf() gives -1 and the
        // result is the whole size: "  --port ПОРТ" gives 13, and 9 blanks then lead to column 22.
        const qsizetype last = head.size() - head.lastIndexOf(u'\n') - 1;
        const QString indent(column, u' ');
        // The strict comparison leaves at least one blank between head and description. A last
        // line that already reaches the column sends the description to the line below, indented
        // to the same column.
        help += last < column ? QString(column - last, u' ') : QString(u'\n' + indent);
        // replace() changes the string in place, hence the copy of the const description. Each
        // line after the first gets the indent the first one already has.
        help += QString(description).replace(u'\n', u'\n' + indent);
    }
    help += u'\n';
}

} // namespace

// The outside view of the value names, so that other users of them agree with the help without a
// second list.
QString optionValue(services::OptionId id) {
    return optionText(id).value;
}

// Goes through the option table twice: first for the commands with their usages, then for the
// options with values. Both lists keep the table's order, so reordering the table reorders the
// help.
QString commandLineHelp() {
    using services::Command;
    QString help = QStringLiteral("Печать образца чека на чековом принтере.\n"
                                  "\n"
                                  "Использование:\n");
    // The head has 23 characters, fewer than the 30 of the column, so its description stands
    // beside it after 7 blanks.
    addEntry(help, QStringLiteral("  chekprint [%1]").arg(sampleFileValue()), kUsageColumn,
             QStringLiteral("открыть окно, с образцом из файла"));
    QStringList others; // neither a command nor a setting: --help, --version
    for (const services::CommandLineOption& option : services::kCommandLineOptions) {
        // Settings that take a value match neither branch and wait for the second loop; what is no
        // command and takes no value is gathered for the shared line below.
        if (option.command != Command::None)
            addEntry(help, commandUsage(option), kUsageColumn, optionText(option.id).help);
        else if (!option.takesValue)
            others << QLatin1String(option.name);
    }
    addEntry(help, QStringLiteral("  chekprint ") + others.join(QStringLiteral(" | ")), 0, {});
    help += QStringLiteral("\nПараметры:\n");
    for (const services::CommandLineOption& option : services::kCommandLineOptions) {
        // Only takesValue is tested here. A command with that flag set would be described in both
        // lists.
        if (option.takesValue)
            addEntry(help, QStringLiteral("  ") + withValue(option), kSettingColumn,
                     optionText(option.id).help);
    }
    // The exit codes and the quoted verdict words are plain text, not built from constants.
    // Whoever changes a code or the wording of a verdict has to change it here by hand.
    return help +
           QStringLiteral(
               "\n"
               "Состояние печати пишется в стандартный вывод, за ним итог ответов принтера:\n"
               "«... в порядке», «... не ответил ...», «... с опозданием ...» или «... эхо ...»;\n"
               "ошибки пишутся в стандартный поток ошибок.\n"
               "Окно для этого не нужно: команды работают и без графического сеанса.\n"
               "\n"
               "Коды завершения: 0 готово; 64 неверный параметр или значение; 65 файл не образец\n"
               "чека или образец не печатается; 66 файл не читается; 69 порт не открывается;\n"
               "73 выходной файл или журнал не создаётся; 74 сбой передачи или записи. После\n"
               "--print код 0 значит, что чек ушёл в порт, что бы ни ответил принтер: это говорит\n"
               "итог.\n");
}

QString noCommand() {
    QStringList commands;
    for (const services::CommandLineOption& option : services::kCommandLineOptions) {
        // The names come from the table, so a new command appears in this message without a change
        // here.
        if (option.command != services::Command::None)
            commands << QLatin1String(option.name);
    }
    // Has to come before the join, or the last name would appear twice: a, b, c become "a, b или
    // c". takeLast() needs a list that is not empty, so the table must hold at least one command,
    // and two for the sentence to read properly.
    const QString last = commands.takeLast();
    return QStringLiteral("не указано, что делать: %1 или %2.").arg(commands.join(u", "), last);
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
    return QStringLiteral("для %1 нужен файл образца (%2).").arg(mode, sampleFileValue());
}

QString extraArgument(const QString& argument) {
    return QStringLiteral("лишний аргумент «%1».").arg(shownName(argument));
}

QString badBrightness(const QString& value) {
    // One arg() for all three: a value typed as "%2" must not take the next number's place.
    return QStringLiteral("яркость «%1» не число от %2 до %3.")
        .arg(value, QString::number(print::kMinBrightness), QString::number(print::kMaxBrightness));
}

// `item` is the one element that was refused, not the whole list. The part count is turned into a
// string because the arg() that fills several places at once takes strings only.
QString badTallList(const QString& item) {
    return QStringLiteral("в списке --tall «%1» не номер части: части от 1 до %2.")
        .arg(item, QString::number(sample::kPartCount));
}

// No full stop follows the reason: it has to bring its own, as badCountLine() does. The reasons
// from fileReason() are the opposite case, and their callers add the stop.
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

// The program's name and the closing line feed are part of this text, unlike its neighbours here.
// Noun and participle are both chosen by the same count: "1 строка ... не выведена", "3 строки ...
// не выведены", "5 строк ... не выведено".
QString outputDropped(std::size_t lines) {
    const auto n = static_cast<long long>(lines);
    return QStringLiteral("chekprint: %1 %2 журнала и состояния не %3 во время печати: их не "
                          "успевали читать.\n")
        .arg(n)
        .arg(QString::fromUtf8(sample::plural(n, "строка", "строки", "строк")),
             QString::fromUtf8(sample::plural(n, "выведена", "выведены", "выведено")));
}

QString seeHelp() {
    return QStringLiteral("Подробнее: chekprint --help");
}

QString noDisplay() {
    return QStringLiteral("нет графического сеанса (не заданы DISPLAY и WAYLAND_DISPLAY), окну "
                          "негде открыться. Без окна: chekprint --print, --dump, --preview; "
                          "подробнее: chekprint --help");
}

// Each case makes a clause, not a sentence: it starts in the middle of the frame at the end, after
// "окно не открывается:", and has no full stop. `why` changes its meaning with the fault: a link's
// target, the reason of a failed read or load, or the name of the entry that was looked for.
QString windowUnusable(const services::WindowLibrary& library) {
    using Fault = services::WindowLibrary::Fault;
    const QString path = shownName(library.path);
    QString what;
    switch (library.fault) {
    case Fault::None:
    // Shares the text of a missing library, so that the frame is never filled with an empty
    // clause.
    case Fault::Missing:
        what = QStringLiteral("нет его библиотеки %1").arg(path);
        break;
    case Fault::DanglingLink:
        // Here `why` is a file name, so it goes through shownName() like the path itself.
        what = QStringLiteral("его библиотека %1 — символическая ссылка на %2, а такого файла нет")
                   .arg(path, shownName(library.why));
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
        // Both sizes are in bytes: `size` is what the file has, `needed` the least its headers
        // call for. With 4096 and 10000 the message shows how much was cut off.
        what = QStringLiteral("его библиотека %1 повреждена: в файле %2 байт, а по её же "
                              "заголовкам их не меньше %3")
                   .arg(path, QString::number(library.size), QString::number(library.needed));
        break;
    case Fault::WillNotLoad:
        what = QStringLiteral("его библиотека %1 не загружается: %2").arg(path, library.why);
        break;
    case Fault::NoEntry:
        what = QStringLiteral("%1 — не библиотека окна этой программы, а другая: в ней нет "
                              "входа %2")
                   .arg(path, library.why);
        break;
    }
    // The clause, with path and reason already in it, goes in by a single last arg(). Inserted
    // text is not searched again, so a "%1" within a path stays as it is.
    return QStringLiteral("окно не открывается: %1 (переустановите программу). Без окна "
                          "работают chekprint --print, --dump, --preview")
        .arg(what);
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

} // namespace texts
