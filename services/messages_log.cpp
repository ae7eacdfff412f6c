// The exchange log: its heading and events, the verdict on the replies in its long and short
// forms, the log window with its time line, and --log refused.
#include "messages.h"
#include "messages_p.h"

#include "exchangelog.h"

#include "print/linewatch.h"
#include "print/seriallink.h"
#include "sample/plural.h"

#include <QDateTime>

#include <algorithm>

namespace texts {

using detail::fileReason;
using detail::shownFile;

namespace {

// The printer's line as the port sets it: "9600 бод, 8N1".
QString lineSettings() {
    // The speed follows print::kBaudRate, but the "8N1" is plain text, so a change of the frame
    // has to be made here by hand.
    return QStringLiteral("%1 бод, 8N1").arg(print::kBaudRate);
}

// How long the program waits for a part's reply: "1 с".
QString replyWait() {
    // The division below drops any remainder: a timeout of 1500 ms would be told as "1 с", so the
    // build stops on a value that is not whole seconds.
    static_assert(print::kReplyTimeout.count() % 1000 == 0, "said in whole seconds");
    return QStringLiteral("%1 с").arg(print::kReplyTimeout.count() / 1000);
}

// "5 символов": the count and its noun, by the one rule of Russian counts.
QString counted(long long n, const char* one, const char* few, const char* many) {
    // The noun forms go in the order for 1, 2 and 5: "1 строка", "2 строки", "5 строк". They are
    // UTF-8 literals, hence the conversion before they join the number.
    return QString::number(n) + u' ' + QString::fromUtf8(sample::plural(n, one, few, many));
}

// Rounds to the nearest millisecond by adding half of one before the division: 1499 µs gives "1
// мс", 1500 µs gives "2 мс". That holds for zero and up; howLong raises a negative time to zero
// before it calls this.
QString ms(std::chrono::microseconds us) {
    return QStringLiteral("%1 мс").arg((us.count() + 500) / 1000);
}

// "350 мс", "1,05 с": a time the way a technician compares it with the 1 s of a wait.
// Within 5 ms past 1 s, to a tenth of a millisecond: "1000,4 мс", never a late "1,00 с".
QString howLong(std::chrono::microseconds us) {
    // The raw time is compared, not the rounded one, so 999 600 µs still goes through ms() and
    // reads "1000 мс". A negative time, such as a reply stamped before its part's end in
    // timelineSummary, is shown as "0 мс".
    if (us < std::chrono::milliseconds(1000))
        return ms(std::max(us, std::chrono::microseconds{0}));
    if (us < std::chrono::microseconds(1'004'950)) {
        // Rounds to tenths of a millisecond, then splits the whole part from the last digit: 1 000
        // 400 µs gives 10004, printed as 1000 and 4.
        const long long tenths = (us.count() + 50) / 100;
        return QStringLiteral("%1,%2 мс").arg(tenths / 10).arg(tenths % 10);
    }
    // Rounds to hundredths of a second: 1 049 000 µs gives 105, printed as 1 and 05. The second
    // number is padded to two digits with a zero, without which 1,05 would read as "1,5 с".
    const long long hundredths = (us.count() + 5000) / 10000;
    return QStringLiteral("%1,%2 с")
        .arg(hundredths / 100)
        .arg(hundredths % 100, 2, 10, QChar(u'0'));
}

// The first and third forms are the same on purpose: "1 байт", "2 байта", "5 байт". A phrase that
// needs another case, such as the one for a failed write in logEvent, calls counted with its own
// forms.
QString bytesCounted(long long n) {
    return counted(n, "байт", "байта", "байт");
}

// "1 часть", "1 и 3 части", "1, 2 и 3 части".
QString partsNamed(const QList<int>& parts) {
    QStringList numbers;
    for (const int part : parts)
        numbers << QString::number(part);
    // The list must not be empty, for takeLast needs an element. Callers either test the list
    // first or rely on the kind of the verdict, as SomeReplies does for both the answered and the
    // unanswered parts.
    const QString last = numbers.takeLast();
    if (numbers.isEmpty())
        return last + QStringLiteral(" часть");
    // With 1, 2 and 3, the last number is already taken off, so the join gives "1, 2" and the
    // conjunction adds "и 3". With two parts the join has a single number and puts in no comma.
    return numbers.join(QStringLiteral(", ")) + QStringLiteral(" и ") + last +
           QStringLiteral(" части");
}

using State = services::LinkVerdict::Reply::State;

// Parts 1 to 3 whose reply was `state`.
QList<int> partsWith(const services::LinkVerdict& v, State state) {
    // The array counts from 0 and the parts from 1, so index 0 comes out as part 1. The numbers
    // come in ascending order, which is the order partsNamed and lateReplies print them in.
    QList<int> parts;
    for (std::size_t i = 0; i < v.parts.size(); ++i) {
        if (v.parts[i].state == state)
            parts << static_cast<int>(i + 1);
    }
    return parts;
}

// "с опозданием: на 1 часть через 1,20 с, на 2 часть через 1,25 с после начала ожидания, а
// программа ждёт 1 с"
QString lateReplies(const services::LinkVerdict& v) {
    // Gives a fragment without a subject or a full stop, so that it can stand after "Принтер
    // ответил" or after a semicolon. At least one part must be late, or the list after the colon
    // would be empty: repliesBeside checks this, and verdictOfReplies relies on the kind Late.
    QStringList each;
    for (const int part : partsWith(v, State::Late)) {
        each << QStringLiteral("на %1 часть через %2")
                    .arg(part)
                    .arg(howLong(v.parts[static_cast<std::size_t>(part - 1)].afterWait));
    }
    return QStringLiteral("с опозданием: %1 после начала ожидания, а программа ждёт ответа %2")
        .arg(each.join(QStringLiteral(", ")), replyWait());
}

// The bytes that answer nothing, and where they came: "3 байта (после 1 части — 2, после 4
// части — 1)".
QString extraBytes(const services::LinkVerdict& v) {
    // Index 0 holds what came before the whole of part 1 was sent, and index n what came after
    // part n. So 1 at index 0 and 2 at index 2 give "до конца 1 части — 1, после 2 части — 2".
    QStringList where;
    for (std::size_t part = 0; part < v.extra.size(); ++part) {
        const int n = v.extra[part];
        // Quiet stretches are left out. If all were quiet the brackets would be empty, so callers
        // come here once extraBytes() is known to be above zero, or for the kind Extra.
        if (n == 0)
            continue;
        where << (part == 0 ? QStringLiteral("до конца 1 части — %1").arg(n)
                            : QStringLiteral("после %1 части — %2").arg(part).arg(n));
    }
    return QStringLiteral("%1 (%2)").arg(bytesCounted(v.extraBytes()),
                                         where.join(QStringLiteral(", ")));
}

// Most of the bytes beyond the replies came with them, in their bursts: replies of several
// bytes.
bool severalBytesAReply(const services::LinkVerdict& v) {
    // Strictly more than half, compared by doubling so that no half is lost in integer division: 3
    // of 5 gives 6 > 5 and passes, 2 of 4 gives 4 > 4 and does not. With no extra bytes it is 0 >
    // 0, so false.
    return v.extraWithReplies * 2 > v.extraBytes();
}

// Bytes that answer nothing came in most of the job's stretches (before part 1 was all sent,
// after each part), several a part: a line that talks all the while, among whose bytes a
// reply cannot be told from the rest.
bool talkedAllTheWhile(const services::LinkVerdict& v) {
    const auto stretches =
        std::count_if(v.extra.begin(), v.extra.end(), [](int n) { return n > 0; });
    // Both conditions are needed: noise in three stretches or more, and at least two bytes for
    // each replied part, not counting those that came in the bursts of replies. With three replied
    // parts, two bytes in each of three stretches give 6 >= 6 and pass; one byte in each gives 3
    // and does not.
    return stretches >= 3 && v.extraBytes() - v.extraWithReplies >= 2 * services::kRepliedParts;
}

// What the bytes beyond the replies mean, as a sentence of its own; empty where none came.
QString extraSentence(const services::LinkVerdict& v) {
    // The empty result lets callers append the sentence without a check. The other two results
    // begin with a space, since they follow straight after a full stop; keep that space when the
    // wording changes.
    if (v.extraBytes() == 0)
        return {};
    if (severalBytesAReply(v))
        return QStringLiteral(" Ответы пришли не одним байтом, а несколькими: лишних %1. Так "
                              "отвечает принтер другой модели или в другом режиме, или порт на "
                              "другой скорости.")
            .arg(extraBytes(v));
    return QStringLiteral(" Кроме ответов пришло ещё %1: принтер отвечает на часть одним "
                          "байтом, а лишние байты дают помехи на линии, другая скорость порта или "
                          "другое устройство на линии.")
        .arg(extraBytes(v));
}

// What the replies were, for a verdict that says something else first: "ответы пришли на 1 и
// 2 части, с опозданием: ...; не ответил на 3 часть".
QString repliesBeside(const services::LinkVerdict& v) {
    // The groups go in a fixed order: in time, late, none. If no part was answered, the text would
    // begin with "не ответил" and have no subject, so echoSentence and farEndSentence call this
    // only when anyReply is true.
    QStringList said;
    if (const QList<int> inTime = partsWith(v, State::InTime); !inTime.isEmpty())
        said << QStringLiteral("принтер ответил на %1").arg(partsNamed(inTime));
    // The subject is added only where the in-time fragment has not given it already: with part 1
    // in time and part 2 late, the second fragment starts at "с опозданием". The plus binds
    // tighter than the stream operator, so subject and fragment go in as one item and get no
    // semicolon between them.
    if (!partsWith(v, State::Late).isEmpty())
        said << (said.isEmpty() ? QStringLiteral("принтер ответил ") : QString()) + lateReplies(v);
    if (const QList<int> none = partsWith(v, State::None); !none.isEmpty())
        said << QStringLiteral("не ответил на %1").arg(partsNamed(none));
    return said.join(QStringLiteral("; "));
}

// How a terminal line with `line`'s settings changes what it echoes: "«^C» вместо 03, CR LF
// вместо CR, без 04 и 11".
QString terminalChanges(const services::LineSettings& line) {
    // Each flag of the line adds what it does to the echo, in a fixed order. With echoctl alone
    // the result is "«^C» вместо 03, «^M» вместо CR".
    QStringList changes;
    if (line.echoctl)
        changes << QStringLiteral("«^C» вместо 03");
    // Line mode with icrnl turns CR into LF, and onlcr then writes that LF as CR LF, so the two
    // flags together decide what comes back for a CR. The control form "^M" is named only when
    // this translation is not in force.
    if (line.canonical && line.icrnl)
        changes << (line.onlcr ? QStringLiteral("CR LF вместо CR")
                               : QStringLiteral("LF вместо CR"));
    else if (line.echoctl)
        changes << QStringLiteral("«^M» вместо CR");
    if (line.canonical && !line.icrnl && line.onlcr)
        changes << QStringLiteral("CR LF вместо LF");
    // Line mode takes 04 as end of file, and ixon takes 11 for flow control, so these bytes are
    // named as absent from the echo and not as changed.
    if (line.canonical)
        changes << (line.ixon ? QStringLiteral("без 04 и 11") : QStringLiteral("без 04"));
    return changes.join(QStringLiteral(", "));
}

// A late reply counts as a reply, since only the state None is taken as silence: one late part and
// two silent ones give 2 < 3, so true.
bool anyReply(const services::LinkVerdict& v) {
    return partsWith(v, State::None).size() < services::kRepliedParts;
}

// Who is on the far end, by its own words: "на том конце приглашение входа в систему …".
QString farEndWords(const services::LinkVerdict::Echo& e) {
    using FarEnd = services::LinkVerdict::Echo::FarEnd;
    // Each phrase is a clause that echoSentence puts after a colon, so it has no capital letter
    // and no full stop. Unknown gives an empty string, which tells echoSentence to judge the far
    // end by the kind of echo instead.
    switch (e.farEnd) {
    case FarEnd::Login:
        return QStringLiteral("на том конце приглашение входа в систему (пришло «login:»): порт "
                              "соединён с консолью другого компьютера, а не с принтером");
    case FarEnd::Modem:
        return QStringLiteral("на том конце модем в командном режиме (он ответил «ERROR» или "
                              "«OK»), а не принтер");
    case FarEnd::Terminal:
        // The words come from the line as raw bytes. Latin-1 turns each byte into one character,
        // so bytes that are not valid UTF-8 are still shown one for one.
        return QStringLiteral("на том конце программа-терминал (она ответила «%1» на запрос в "
                              "тексте чека), а не принтер")
            .arg(QString::fromLatin1(e.said.data(), static_cast<qsizetype>(e.said.size())));
    case FarEnd::Unknown:
        break;
    }
    return {};
}

// Builds the sentence from three pieces: what came back, who is likely to be on the far end, and
// whether the printer replied beside the echo. The sentence about extra bytes follows after the
// full stop.
QString echoSentence(const services::LinkVerdict& v) {
    using Echo = services::LinkVerdict::Echo;
    const Echo& e = v.echo;
    // The plain case of a loop: the whole echo unchanged, no words from the far end, no reply and
    // no extra byte. If any of these fails, the sentence is put together below, because something
    // more has to be told.
    if (e.kind == Echo::Kind::AsSent && e.whole() && e.farEnd == Echo::FarEnd::Unknown &&
        !anyReply(v) && v.extraBytes() == 0)
        return QStringLiteral("Из порта вернулись те же байты, что ушли в него (эхо): к порту "
                              "подключена заглушка-петля, терминал с эхом или другое устройство, "
                              "а не принтер; ответов принтера нет.");
    QString what;
    if (e.kind == Echo::Kind::Cooked) {
        what = QStringLiteral("Из порта вернулись отправленные байты, изменённые так, как их "
                              "меняет терминал (эхо: %1)")
                   .arg(terminalChanges(e.line));
        // A terminal's echo that came back in part keeps the same wording and gets only the two
        // numbers, as in ", 40 из 120 байт".
        if (!e.whole())
            what += QStringLiteral(", %1 из %2").arg(e.echoed).arg(bytesCounted(e.expected));
    } else if (e.whole()) {
        what = QStringLiteral("Из порта вернулись те же байты, что ушли в него (эхо)");
    } else {
        what = QStringLiteral("Из порта вернулась часть того, что ушло в него (эхо): %1 из %2, "
                              "дальше эхо оборвалось")
                   .arg(e.echoed)
                   .arg(bytesCounted(e.expected));
    }
    // The guesses go from the surest to the most general: the far end's own words, then a raw
    // terminal line, then what the kind and length of the echo suggest. Each later step runs only
    // while the text is still empty, so the order decides which one wins.
    QString who = farEndWords(e);
    if (who.isEmpty() && e.kind == Echo::Kind::Cooked && !e.line.canonical)
        who = QStringLiteral("на том конце не принтер, а линия терминала без обработки строк "
                             "(raw) с эхом: программа-терминал или другой компьютер");
    // Three fallbacks: a changed echo means a terminal in line mode, as the raw one was taken
    // above; an unchanged whole echo means a loop or a similar device; an unchanged partial one
    // means a loop that broke off.
    if (who.isEmpty())
        who = e.kind == Echo::Kind::Cooked
                  ? QStringLiteral("на том конце не принтер, а линия терминала в обычном режиме: "
                                   "программа-терминал, приглашение входа в систему или модем")
              : e.whole()
                  ? QStringLiteral("к порту подключена заглушка-петля, терминал с эхом или другое "
                                   "устройство, а не принтер")
                  : QStringLiteral("петля с плохим контактом или устройство, которое вернуло "
                                   "начало и замолчало, а не принтер");
    QString replies = QStringLiteral("ответов принтера нет");
    // Echo and replies together point to a printer behind something that returns what is sent, so
    // the text no longer says that there is no printer. The check also ensures that repliesBeside
    // opens with its subject.
    if (anyReply(v))
        replies = QStringLiteral("кроме эха %1: принтер, видимо, стоит за устройством, которое "
                                 "возвращает отправленное (двухпроводный переходник RS-485, "
                                 "кабель с петлёй)")
                      .arg(repliesBeside(v));
    return what + QStringLiteral(": ") + who + QStringLiteral("; ") + replies + u'.' +
           extraSentence(v);
}

// No echo, but the far end's own words: a login prompt, a modem, a terminal program.
QString farEndSentence(const services::LinkVerdict& v) {
    using FarEnd = services::LinkVerdict::Echo::FarEnd;
    QString said;
    switch (v.echo.farEnd) {
    case FarEnd::Login:
        said = QStringLiteral("С линии пришло приглашение входа в систему («login:»): порт "
                              "соединён с консолью другого компьютера, а не с принтером");
        break;
    case FarEnd::Modem:
        said = QStringLiteral("С линии пришёл ответ модема в командном режиме («ERROR» или "
                              "«OK»): на том конце модем, а не принтер");
        break;
    case FarEnd::Terminal:
    case FarEnd::Unknown:
        // Both labels lead here: any text that is neither a login prompt nor a modem's answer is
        // quoted as it came, so the user can judge it. The claim is weaker too: the far end is "не
        // только принтер".
        said = QStringLiteral("С линии пришёл текст («%1»), как его пишет программа-терминал "
                              "(её ответ на запрос в тексте чека или набранное на том конце): на "
                              "том конце не только принтер")
                   .arg(QString::fromLatin1(v.echo.said.data(),
                                            static_cast<qsizetype>(v.echo.said.size())));
        break;
    }
    // The conditional is worked out first and its result is appended, so exactly one of the two
    // endings follows the sentence begun above.
    said += anyReply(v) ? QStringLiteral("; кроме этого %1").arg(repliesBeside(v))
                        : QStringLiteral("; ответов принтера нет");
    return said + u'.' + extraSentence(v);
}

// The far end's words in a few: "приглашение входа в систему".
QString farEndNamed(const services::LinkVerdict::Echo& e) {
    using FarEnd = services::LinkVerdict::Echo::FarEnd;
    // Each phrase has its own verb, because verdictPhrase puts "Вместе с ответами" or "Вместо
    // ответов" in front of it. Unknown shares the terminal's phrase, as it does in farEndSentence.
    switch (e.farEnd) {
    case FarEnd::Login:
        return QStringLiteral("пришло приглашение входа в систему");
    case FarEnd::Modem:
        return QStringLiteral("пришёл ответ модема");
    case FarEnd::Terminal:
    case FarEnd::Unknown:
        break;
    }
    return QStringLiteral("пришёл ответ программы-терминала");
}

// What the replies were, in a few words; empty where that is no fault, or for a failed job.
QString verdictPhrase(const services::LinkVerdict& v) {
    using Kind = services::LinkVerdict::Kind;
    // The phrases have no full stop, because verdictShort and verdictHeadline each add their own
    // ending.
    switch (v.kind) {
    case Kind::NoReply:
        return QStringLiteral("Принтер не ответил");
    case Kind::SomeReplies:
        return QStringLiteral("Принтер не ответил на %1")
            .arg(partsNamed(partsWith(v, State::None)));
    case Kind::Late:
        // Late also covers jobs where some part had no reply at all. Both facts are told then, so
        // that a silent part is not hidden behind the late one.
        if (const QList<int> none = partsWith(v, State::None); !none.isEmpty())
            return QStringLiteral("Принтер ответил с опозданием, а на %1 не ответил")
                .arg(partsNamed(none));
        return QStringLiteral("Принтер ответил с опозданием");
    case Kind::Extra:
        // When bytes came all through the job, the phrase names the line as their source and not
        // the printer, since the replies cannot be told from the rest.
        return talkedAllTheWhile(v) ? QStringLiteral("С линии шли лишние байты")
                                    : QStringLiteral("Принтер прислал лишние байты");
    case Kind::Echo:
        return anyReply(v) ? QStringLiteral("Вместе с ответами пришло эхо")
                           : QStringLiteral("Вместо ответов пришло эхо");
    case Kind::Terminal:
        // The brackets round the conditional are needed: plus binds tighter, and without them the
        // far end's name would be added only to the second choice.
        return (anyReply(v) ? QStringLiteral("Вместе с ответами ")
                            : QStringLiteral("Вместо ответов ")) +
               farEndNamed(v.echo);
    // An answered job is no fault, and a failed one has its own status text, so both give an empty
    // phrase. Callers take emptiness as "nothing to add".
    case Kind::Answered:
    case Kind::Failed:
        break;
    }
    return {};
}

} // namespace

QString logHeading(const QString& port, const QString& device, const QDateTime& started,
                   const QString& version) {
    // The device too where the name stands for another (COM1 for /dev/ttyS0, ttyUSB0).
    const QString where = device.isEmpty() || device == port
                              ? shownName(port)
                              : QStringLiteral("%1 (%2)").arg(shownName(port), shownName(device));
    // The three values go into one arg call, which replaces the marks in a single pass: a percent
    // sign with a digit in a port's name is not taken for a mark. The heading is two lines, with
    // no line break after the second.
    return QStringLiteral("Журнал обмена с принтером: порт %1, %2, %3\n"
                          "→ байты к принтеру, ← байты от принтера в тот миг, когда они пришли в "
                          "порт, · что было; время в секундах от открытия порта.")
        .arg(where, started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), version);
}

// Turns one event into one line of the log without a line break at its end. The first character
// tells the direction, as the heading explains: bytes out, bytes in, or a note.
QString logEvent(const print::JobEvent& e) {
    using Kind = print::JobEvent::Kind;
    const QString part = QStringLiteral("%1 часть").arg(e.part);
    // Bytes are written as pairs of capital hex digits with spaces between: 1B 40. The string goes
    // over with its length, so zero bytes are shown as 00 and do not end the list.
    const auto hex = [](const std::string& bytes) {
        return QString::fromLatin1(QByteArray::fromStdString(bytes).toHex(' ').toUpper());
    };
    const auto count = [](std::size_t n) { return bytesCounted(static_cast<long long>(n)); };
    // Past the port's notes the bytes are counted, not listed.
    const auto notListed = [&count] {
        return QStringLiteral("журнал перечисляет только первые %1, пришедшие в порт за время "
                              "печати")
            .arg(count(print::LineWatch::kNotedLimit));
    };
    switch (e.kind) {
    case Kind::Open: {
        if (!e.ok)
            return QStringLiteral("· порт не открылся");
        QString said = QStringLiteral("· порт открыт: ") + lineSettings();
        if (e.bytes.empty())
            return said;
        // Here the unlisted bytes come on top of the listed ones: 16 listed and 4 unlisted are
        // told as 20 waiting, of which the first 16 are shown.
        const std::size_t all = e.bytes.size() + e.unlisted;
        if (e.unlisted == 0)
            return said + QStringLiteral("; до начала чека в порту ждали %1: %2")
                              .arg(count(all), hex(e.bytes));
        return said + QStringLiteral("; до начала чека в порту ждали %1, первые %2 из них: %3")
                          .arg(count(all), QString::number(e.bytes.size()), hex(e.bytes));
    }
    case Kind::Block:
        return QStringLiteral("→ ") + hex(e.bytes);
    case Kind::Arrived: {
        // Three shapes follow from two fields: all bytes listed; some listed and the rest counted,
        // as in "1B 40 и ещё 12 байт за 350 мс"; or all only counted. The last two also say why
        // the list stops.
        if (e.unlisted == 0)
            return QStringLiteral("← ") + hex(e.bytes);
        QString more = QStringLiteral("ещё %1").arg(count(e.unlisted));
        // A span is told only when there is one; bytes that came at one moment have zero duration,
        // and "за 0 мс" would say nothing.
        if (e.duration.count() > 0)
            more += QStringLiteral(" за %1").arg(howLong(e.duration));
        if (!e.bytes.empty())
            more = hex(e.bytes) + QStringLiteral(" и ") + more;
        return QStringLiteral("← %1 (%2)").arg(more, notListed());
    }
    case Kind::Read: {
        QString said =
            QStringLiteral("· после 4 части в очереди порта ждали %1, прочитаны для журнала")
                .arg(count(e.bytes.size()));
        // Unlike in Open, the unlisted bytes here are part of the number read, not added to it.
        // The dropped ones below are separate again: they did not get into the queue, so they are
        // told with "ещё" on top.
        if (e.unlisted > 0)
            said += QStringLiteral("; из них не перечислены выше: %1 (%2)")
                        .arg(count(e.unlisted), notListed());
        if (e.dropped > 0)
            said += QStringLiteral("; не вошли в очередь, когда в ней уже ждали %1: ещё %2")
                        .arg(count(print::LineWatch::kQueueLimit), count(e.dropped));
        return said;
    }
    case Kind::WriteFailed:
        // After "после" the noun is in the genitive: "после 1 байта", "после 5 байт". That is why
        // bytesCounted does not fit here.
        return QStringLiteral("· %1: сбой передачи после %2")
            .arg(part, counted(static_cast<long long>(e.bytes.size()), "байта", "байт", "байт"));
    case Kind::Pausing:
        return QStringLiteral("· пауза %1 после %2 части: %3")
            .arg(ms(e.duration), QString::number(e.part),
                 counted(e.lines, "строка", "строки", "строк"));
    case Kind::Wait:
        // A byte and a timeout return from within this inner switch. Failed only leaves it and
        // goes on to the code below, which is still part of the Wait case.
        switch (e.reply) {
        case print::SerialLink::ReadResult::Byte:
            // A byte that came before the wait began was taken at once: how long it had waited.
            if (e.queued > e.duration)
                return QStringLiteral("· %1: ожидание взяло байт, ждавший в очереди %2")
                    .arg(part, ms(e.queued));
            return QStringLiteral("· %1: ожидание взяло байт, пришедший через %2")
                .arg(part, ms(e.duration));
        case print::SerialLink::ReadResult::TimedOut:
            // The time told is the one measured for this wait, not the timeout constant, so the
            // two may differ slightly.
            return QStringLiteral("· %1: нет ответа за %2").arg(part, ms(e.duration));
        case print::SerialLink::ReadResult::Failed:
            break;
        }
        // Told when the port saw the line go; a hang-up in the pause is found by the wait after.
        if (e.lostBefore.count() > 0)
            return QStringLiteral("· %1: линия оборвалась ещё до начала ожидания ответа, за %2 "
                                  "до него")
                .arg(part, ms(e.lostBefore));
        // Reached when the line was not known to be lost before the wait, so the time counts from
        // the start of the wait and not back from it.
        return QStringLiteral("· %1: линия оборвалась в ожидании ответа, через %2")
            .arg(part, ms(e.duration));
    case Kind::Drain:
        return e.ok ? QStringLiteral("· линия приняла конец 4 части за %1").arg(ms(e.duration))
                    : QStringLiteral("· 4 часть: линия не приняла конец, через %1")
                          .arg(ms(e.duration));
    case Kind::Close:
        // A failed close still means that the port is closed; what failed is sending the bytes
        // left in the queue, so the text tells both.
        return e.ok ? QStringLiteral("· порт закрыт")
                    : QStringLiteral("· порт закрыт, но байты из очереди не ушли");
    }
    return {};
}

// Gives the long text for each kind of verdict. For a failed job the caller's status is handed
// back as it is, because the replies then say less than the failure itself.
static QString verdictOfReplies(const services::LinkVerdict& v, const QString& status) {
    using Kind = services::LinkVerdict::Kind;
    switch (v.kind) {
    case Kind::Answered:
        return QStringLiteral("Принтер ответил на 1, 2 и 3 части: связь с принтером в порядке.");
    case Kind::NoReply: {
        QString said =
            QStringLiteral(
                "Принтер не ответил ни на одну часть: чек ушёл в порт, но до принтера, видимо, не "
                "дошёл. Проверьте, включён ли принтер и есть ли бумага; кабель (для принтера нужен "
                "перекрёстный, нуль-модемный, а не прямой); тот ли это порт; скорость порта "
                "принтера: %1.")
                .arg(lineSettings());
        // The extra bytes get their own wording here. extraSentence speaks of bytes beside or
        // within the replies, and this verdict has no replies to compare them with.
        if (v.extraBytes() > 0)
            said += QStringLiteral(" С линии пришло %1, но не ответами на части: помехи на линии, "
                                   "другая скорость порта или другое устройство.")
                        .arg(extraBytes(v));
        return said;
    }
    case Kind::SomeReplies:
        // Both lists must hold a part, since partsNamed takes the last element of each; this kind
        // stands for a job with some parts answered and some not.
        return QStringLiteral("Принтер ответил на %1, но не ответил на %2 за %3: связь есть, "
                              "проверьте бумагу, разъёмы кабеля и помехи на линии.")
                   .arg(partsNamed(partsWith(v, State::InTime)),
                        partsNamed(partsWith(v, State::None)), replyWait()) +
               extraSentence(v);
    case Kind::Late: {
        // The sentence grows in steps: the late parts first, then those in time, then those with
        // no reply. The full stop comes only with the advice that follows, so each piece in
        // between starts with a semicolon.
        QString said = QStringLiteral("Принтер ответил ") + lateReplies(v);
        if (const QList<int> inTime = partsWith(v, State::InTime); !inTime.isEmpty())
            said += QStringLiteral("; вовремя — на %1").arg(partsNamed(inTime));
        // A part after a late one may have had its reply after the port closed.
        if (const QList<int> none = partsWith(v, State::None); !none.isEmpty())
            said +=
                QStringLiteral("; не ответил на %1, пока порт был открыт").arg(partsNamed(none));
        return said +
               QStringLiteral(". Принтер на связи, но отвечает позже, чем его ждут: проверьте, "
                              "успевает ли он печатать (бумага, перегрев головки, длинные части) "
                              "и нет ли на линии переходника, который задерживает байты (USB, "
                              "Bluetooth, сеть).") +
               extraSentence(v);
    }
    case Kind::Extra:
        // Bytes in each reply's burst: replies of several bytes; else bytes of their own.
        if (severalBytesAReply(v))
            return QStringLiteral("Принтер ответил на 1, 2 и 3 части, но не одним байтом, а "
                                  "несколькими: лишних %1. Так отвечает принтер другой модели или "
                                  "в другом режиме, или порт на другой скорости; проверьте модель "
                                  "принтера и скорость его порта: %2.")
                .arg(extraBytes(v), lineSettings());
        // Bytes all through the job: what came after each part may be the printer's reply or
        // more of the same, and the line does not tell which.
        if (talkedAllTheWhile(v))
            return QStringLiteral("После 1, 2 и 3 частей байты пришли вовремя, но с линии шли и "
                                  "байты сверх ответов, всё время печати: %1, и ответы ли это "
                                  "принтера, среди них не различить. Их дают помехи на линии, "
                                  "устройство, которое передаёт само, или порт на другой скорости; "
                                  "проверьте кабель и скорость порта принтера: %2.")
                .arg(extraBytes(v), lineSettings());
        // What is left when the extra bytes neither came mostly within replies nor filled the job.
        // One stray byte after part 2 ends here: 0 of 1 came with a reply, and only one stretch
        // has noise.
        return QStringLiteral("Принтер ответил на 1, 2 и 3 части, но с линии шли и байты сверх "
                              "ответов: %1. Их дают помехи на линии, устройство, которое передаёт "
                              "само, или порт на другой скорости; проверьте кабель и скорость "
                              "порта принтера: %2.")
            .arg(extraBytes(v), lineSettings());
    case Kind::Echo:
        return echoSentence(v);
    case Kind::Terminal:
        return farEndSentence(v);
    case Kind::Failed:
        break;
    }
    return status;
}

// The full verdict: the text on the replies, then a note on bytes that were in the port before the
// job's own data began.
QString verdict(const services::LinkVerdict& v, const QString& status) {
    QString said = verdictOfReplies(v, status);
    // A failed job keeps its status text unchanged, so the note is left out there. Elsewhere it
    // starts with a space, as it follows a full stop. The verb agrees with the count as the noun
    // does: "пришёл 1 байт", "пришло 5 байт".
    if (v.kind != services::LinkVerdict::Kind::Failed && v.beforeStream > 0)
        said += QStringLiteral(" Ещё до начала чека в порт %1 %2: это не ответ на часть, так "
                               "принтер может сообщать о себе, когда порт открывают.")
                    .arg(QString::fromUtf8(
                             sample::plural(v.beforeStream, "пришёл", "пришло", "пришло")),
                         bytesCounted(v.beforeStream));
    return said;
}

QString verdictShort(const services::LinkVerdict& v) {
    const QString phrase = verdictPhrase(v);
    // An empty phrase is passed on empty, without the pointer to the log, so for an answered or a
    // failed job the caller gets nothing to show.
    return phrase.isEmpty() ? phrase : phrase + QStringLiteral(": см. «Журнал обмена».");
}

QString verdictHeadline(const services::LinkVerdict& v) {
    // Success has to be handled first, because verdictPhrase returns an empty string for it as
    // well as for a failure. After this check an empty headline means a failed job and nothing
    // else.
    if (v.kind == services::LinkVerdict::Kind::Answered)
        return QStringLiteral("Связь с принтером в порядке.");
    const QString phrase = verdictPhrase(v);
    return phrase.isEmpty() ? phrase : phrase + u'.';
}

QString timelineName() {
    return QStringLiteral("Ход обмена с принтером");
}

QString timelineNoJob() {
    return QStringLiteral("Печати ещё не было.");
}

// Puts the time line into words: a clause for each part sent, then the extra bytes and the echo if
// there were any. It also works while a job is under way.
QString timelineSummary(const services::LinkVerdict& v, const services::Exchange& x) {
    QStringList said;
    for (int part = 1; part <= static_cast<int>(v.parts.size()); ++part) {
        const services::Exchange::Block* block = x.block(part);
        // The walk stops at the first part that has no block, so in the middle of a job only the
        // parts up to there are told.
        if (!block)
            break;
        const auto& reply = v.parts[static_cast<std::size_t>(part - 1)];
        switch (reply.state) {
        case State::InTime:
            // An in-time reply is measured from the end of its part, but a late one from the start
            // of the wait, because that is the figure to set against the timeout. A part that
            // ended at 2,00 s with a reply at 2,35 s reads "350 мс".
            said << QStringLiteral("%1 часть — ответ через %2 после неё")
                        .arg(part)
                        .arg(howLong(reply.at - block->end));
            break;
        case State::Late:
            said << QStringLiteral("%1 часть — ответ с опозданием, через %2 после начала ожидания")
                        .arg(part)
                        .arg(howLong(reply.afterWait));
            break;
        case State::None:
            // The same state has two meanings: with a wait on record the reply did not come, and
            // without one the program has not finished waiting for it.
            said << (x.wait(part) ? QStringLiteral("%1 часть — нет ответа").arg(part)
                                  : QStringLiteral("%1 часть — ждёт ответа").arg(part));
            break;
        }
    }
    if (v.extraBytes() > 0)
        said << QStringLiteral("лишние байты: %1").arg(v.extraBytes());
    if (v.echo.kind != services::LinkVerdict::Echo::Kind::None)
        said << QStringLiteral("%1: %2 из %3")
                    .arg(v.echo.kind == services::LinkVerdict::Echo::Kind::Cooked
                             ? QStringLiteral("эхо терминала")
                             : QStringLiteral("эхо"))
                    .arg(v.echo.echoed)
                    .arg(bytesCounted(v.echo.expected));
    // Must come before the first letter is changed below, since that needs a text with at least
    // one character.
    if (said.isEmpty())
        return QStringLiteral("Ни одна часть не ушла в порт.");
    QString text = said.join(QStringLiteral("; ")) + u'.';
    // Matters when the extra bytes or the echo come first. A clause about a part starts with its
    // number, which has no capital form and stays as it is.
    text[0] = text[0].toUpper();
    return text;
}

// The words are kept to one or two each, as they label signs in the legend. A new sign needs its
// own case here, or its label will be empty.
QString timelineLegend(TimelineSign sign) {
    switch (sign) {
    case TimelineSign::Block:
        return QStringLiteral("часть");
    case TimelineSign::Pause:
        return QStringLiteral("пауза");
    case TimelineSign::Wait:
        return QStringLiteral("ожидание");
    case TimelineSign::Reply:
        return QStringLiteral("ответ");
    case TimelineSign::LateReply:
        return QStringLiteral("с опозданием");
    case TimelineSign::Extra:
        return QStringLiteral("лишний байт");
    case TimelineSign::Echo:
        return QStringLiteral("эхо");
    }
    return {};
}

QString timelineSeconds(std::chrono::milliseconds at) {
    // This local name hides the function ms above, so that function cannot be called in this body.
    // 2000 gives "2 с", 2500 gives "2,5 с"; a finer value is cut and not rounded, so 1250 gives
    // "1,2 с".
    const long long ms = at.count();
    if (ms % 1000 == 0)
        return QStringLiteral("%1 с").arg(ms / 1000);
    // Tenths at most: the time line's steps are 0.1, 0.2 or 0.5 s below a second.
    return QStringLiteral("%1,%2 с").arg(ms / 1000).arg((ms % 1000) / 100);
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
    // Qt's file dialogs read the pattern from the brackets, so the words before them may change
    // but "(*.txt)" has to keep its form.
    return QStringLiteral("Текстовый файл (*.txt)");
}

QString logStatusLine(const QString& status) {
    return QStringLiteral("Строка состояния: %1").arg(status);
}

QString logSaveFailed(const QString& path, const services::FileError& error) {
    // Path and reason go in with one call, so a "%2" inside a file name stays as text. The full
    // stop is added here, so the reason has to come without one.
    return QStringLiteral("Не удалось сохранить журнал обмена в файл «%1»: %2.")
        .arg(shownFile(path), fileReason(error));
}

QString logIsTheSample(const QString& path) {
    // The text tells the user that the receipt was not sent, so it fits only a refusal made before
    // the job starts. The same holds for the two refusals below.
    return QStringLiteral("журнал обмена не пишется в файл образца «%1»: он заменил бы образец. "
                          "Чек не отправлен: укажите в --log другой файл.")
        .arg(shownFile(path));
}

QString logIsTerminal(const QString& path) {
    // The only one of the three refusals that offers "-", since someone who names a terminal may
    // want to see the log on the screen.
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

} // namespace texts
