#include "clirun.h"

#include "services/commandline.h"
#include "services/messages.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

namespace {

QString nameOf(const services::CommandLineOption& option) {
    return QLatin1String(option.name);
}

// Every "--name" the text names, once each, in order ("--brightness=8" names --brightness).
QStringList optionsNamed(const QString& text) {
    static const QRegularExpression named(QStringLiteral("(?<![\\w-])--[a-z]+(?:-[a-z]+)*"));
    QStringList names;
    for (const QRegularExpressionMatch& m : named.globalMatch(text))
        names << m.captured();
    names.removeDuplicates();
    return names;
}

// The settings a text lists in brackets: "[--port ПОРТ] [--brightness N]".
QStringList settingsIn(const QString& text) {
    static const QRegularExpression bracketed(QStringLiteral("\\[ ?(--[a-z]+(?:-[a-z]+)*)"));
    QStringList names;
    for (const QRegularExpressionMatch& m : bracketed.globalMatch(text))
        names << m.captured(1);
    names.sort();
    return names;
}

// The settings the parser takes with a command.
QStringList settingsOf(services::Command command) {
    QStringList names;
    for (const services::CommandLineOption& setting : services::kCommandLineOptions) {
        if (setting.commands & services::commandBit(command))
            names << nameOf(setting);
    }
    names.sort();
    return names;
}

// The manual page as troff has it, its "\-" read as "-".
QString manualPage() {
    QFile file(QStringLiteral(MANUAL_PAGE));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).replace(QLatin1String("\\-"), QLatin1String("-"));
}

// The manual page's entries of the options: ".TP", then ".B --name" or ".BI --name " VALUE"",
// each name with its value.
QMap<QString, QString> manualEntries(const QString& page) {
    static const QRegularExpression entry(
        QStringLiteral("^\\.TP\\n\\.BI? (--[a-z]+(?:-[a-z]+)*)(?: \" *([^\"]*)\")?$"),
        QRegularExpression::MultilineOption);
    QMap<QString, QString> entries;
    for (const QRegularExpressionMatch& m : entry.globalMatch(page))
        entries.insert(m.captured(1), m.captured(2));
    return entries;
}

// The synopsis' line of a command, from ".B chekprint --name" to its ".br".
QString manualSynopsis(const QString& page, const QString& command) {
    const QString head = QStringLiteral(".B chekprint ") + command + u'\n';
    const qsizetype start = page.indexOf(head);
    if (start < 0)
        return {};
    return page.mid(start, page.indexOf(QLatin1String("\n.br\n"), start) - start);
}

// The help's usage of a command: its line and the lines of settings that continue it.
QString helpUsage(const QString& help, const QString& command) {
    const QString head = QStringLiteral("  chekprint ") + command;
    const QStringList lines = help.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i] != head && !lines[i].startsWith(head + u' '))
            continue;
        QString usage = lines[i];
        while (i + 1 < lines.size() && lines[i + 1].trimmed().startsWith(u'['))
            usage += u'\n' + lines[++i];
        return usage;
    }
    return {};
}

// Whether the parser knows the option: whatever it then says, not that it is unknown.
bool parserKnows(const QString& name) {
    FakeLink link;
    return !runCli({name}, link).err.contains(texts::unknownOption(name));
}

} // namespace

// The help, the manual page and the parser name the same options: each option the parser
// takes is in the help and has its entry in the manual page, with the same value's name, and
// with each command the settings the parser takes with it; neither names an option the parser
// does not know.
class TestCliOptions : public QObject {
    Q_OBJECT
  private slots:
    void eachOption_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(services::kCommandLineOptions)); ++i)
            QTest::newRow(services::kCommandLineOptions[i].name) << i;
    }
    void eachOption() {
        QFETCH(int, index);
        const services::CommandLineOption& option = services::kCommandLineOptions[index];
        const QString name = nameOf(option);
        const QString value = texts::optionValue(option.id);
        const QString named = value.isEmpty() ? name : name + u' ' + value;
        const QString help = texts::commandLineHelp();
        QVERIFY2(optionsNamed(help).contains(name), "not in the help");
        QVERIFY2(help.contains(named), qPrintable(named + " not in the help"));
        if (option.takesValue) // a setting has its line, with what it does
            QVERIFY2(QRegularExpression(
                         QStringLiteral("^  %1  +\\S").arg(QRegularExpression::escape(named)),
                         QRegularExpression::MultilineOption)
                         .match(help)
                         .hasMatch(),
                     qPrintable(named + " has no line of its own in the help"));

        const QString page = manualPage();
        QVERIFY2(!page.isEmpty(), MANUAL_PAGE " not read");
        const QMap<QString, QString> entries = manualEntries(page);
        QVERIFY2(entries.contains(name), "no entry in the manual page");
        QCOMPARE(entries.value(name), value);
    }

    void eachCommandWithItsSettings_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("manual"); // the manual page's synopsis, or the help
        for (const services::CommandLineOption& option : services::kCommandLineOptions) {
            if (option.command == services::Command::None)
                continue;
            QTest::addRow("%s, help", option.name) << int(option.command) << false;
            QTest::addRow("%s, manual page", option.name) << int(option.command) << true;
        }
    }
    void eachCommandWithItsSettings() {
        QFETCH(int, command);
        QFETCH(bool, manual);
        const auto c = static_cast<services::Command>(command);
        const auto option = std::find_if(
            std::begin(services::kCommandLineOptions), std::end(services::kCommandLineOptions),
            [c](const services::CommandLineOption& o) { return o.command == c; });
        const QString name = nameOf(*option);
        const QString usage =
            manual ? manualSynopsis(manualPage(), name) : helpUsage(texts::commandLineHelp(), name);
        QVERIFY2(!usage.isEmpty(), qPrintable(name + " has no usage"));
        QCOMPARE(settingsIn(usage).join(u' '), settingsOf(c).join(u' '));
    }

    void namesOnlyOptionsTheParserKnows_data() {
        QTest::addColumn<bool>("manual");
        QTest::newRow("help") << false;
        QTest::newRow("manual page") << true;
    }
    void namesOnlyOptionsTheParserKnows() {
        QFETCH(bool, manual);
        const QString text = manual ? manualPage() : texts::commandLineHelp();
        QVERIFY(!text.isEmpty());
        QStringList unknown;
        for (const QString& name : optionsNamed(text)) {
            if (!parserKnows(name))
                unknown << name;
        }
        QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(u' ') + " unknown to the parser"));
    }
};

QTEST_GUILESS_MAIN(TestCliOptions)
#include "tst_cli_options.moc"
