#pragma once

#include "commandline.h"
#include "shown.h"

#include "print/linkerror.h"
#include "print/printjob.h"
#include "sample/check.h"

#include <QString>
#include <QStringList>

#include <cstddef>

#include <string_view>
#include <utility>
#include <vector>

class QDateTime;
namespace services {
struct Exchange;
struct FileError;
struct LinkVerdict;
struct WindowLibrary;
} // namespace services

// Every sentence the operator reads, made here and nowhere else: below the window failures
// are data (a kind and the system's code), and this turns each kind into one sentence.
// Needs QtCore only, so the command line uses it without a display. One file a subject makes
// them, as the sections below are headed; a name in them is shown as shown.h says.
namespace texts {

// --- The check and the print job (messages_print.cpp) ---

QString statusCheckCaret(); // "Проверь положение курсора."
QString statusFixCaret();   // "Исправь положение курсора."
QString statusReady();      // "Чек готов к печати."
QString statusPortConnected();

// "В 1 части чека", "Во 2 части чека", ...: how every message about one part begins.
QString partSubject(int part);

QString lengthError(const sample::LengthError& error);
// "Проверить": a part with characters the printer prints as capitals, each named with its line
// and the letter that comes out; the message box shows every part's, one a line.
QString misprintedPart(int part, const std::vector<sample::Misprint>& misprints);
QString misprintReport(const sample::CheckResult& result); // empty when there are none
// The status after the check: the caret's verdict, then what the printer would misprint.
QString checkStatus(const sample::CheckResult& result);

// Where the remedy is read: the window points to its port list, the command line, which has
// none, to chekprint --list-ports.
enum class Advice { Window, CommandLine };

// What the status panel shows after a print job: the job's own sentence first, then the
// reason where there is one. `knownPorts` are named when the port does not exist.
QString printStatus(const print::PrintOutcome& outcome, const QStringList& knownPorts = {},
                    Advice advice = Advice::Window);
// The reason alone, one sentence with the remedy, or empty for no failure.
QString linkReason(const print::LinkError& error, const QStringList& knownPorts = {},
                   Advice advice = Advice::Window);

// The port list: why a port is no use here, and a device's serial number in its description.
QString portAbsent();                                  // no such device on this machine
QString portNoAccess();                                // this user may not read and write it
QString portIsConsole();                               // the system's console: refused as a printer
QString portSerialNumber(const QString& serialNumber); // "серийный номер A50285BI"

// The progress bar in the status bar, for a screen reader; and its text once the window has
// been asked to close while the job still runs.
QString progressName();
QString progressThenClose();
// The program ended while a job ran (its window's X connection lost, say): the job was still
// taken to its end first, and `status` says what became of the receipt.
QString endedAfterTheJob(const QString& status);

// --- Files (messages_files.cpp) ---

QString loadFailed(const QString& path, const services::FileError& error);
QString saveFailed(const QString& path, const services::FileError& error);
QString tooManyLinesToSave(int part);
// A count line of a sample file that is no number; a long or unprintable line is quoted by
// a short printable head.
QString badCountLine(std::string_view line);
// A line of a sample file too long for any sample (services::kMaxSampleLineBytes).
QString sampleLineTooLong(const QString& path, int line);
// A paste whose `lines` lines were cut to services::kMaxSampleLineBytes characters.
QString pastedLinesCut(int lines);

// The file dialogs' captions, one for each thing loaded or saved.
QString loadSampleCaption();  // "Загрузить"
QString saveSampleCaption();  // "Сохранить"
QString saveLogCaption();     // the log window's "Сохранить журнал…"
QString savePictureCaption(); // the preview's "Сохранить рисунок…"
// The file dialogs' columns, where Qt's own words are English or wrong in Russian.
QString fileTypeFolder();
QString fileTypeDrive();
// "512 байт", "1,5 КБ", "12 МБ": the size column.
QString fileSize(qint64 bytes);

// --- The preview (messages_preview.cpp) ---

// What stands beside the paper strip.
QString previewTitle();                          // the window's title
QString previewBrightness(int brightness);       // "Яркость печати: 4"
QString previewPartHeading(int part, bool tall); // "1 часть чека, шрифт высокий"
QString previewOverlong(int characters);         // behind a line the paper cannot hold
// Behind a line with characters the printer prints as other capitals: pairs of what comes
// out and what was typed.
QString previewMisprints(const QList<std::pair<QChar, QChar>>& printedInstead);
QString previewPaperName();   // the strip, for a screen reader
QString previewSavePicture(); // the button
QString previewPictureFilter();
QString pictureSaveFailed(const QString& path, const services::FileError& error);

// --- The exchange log (messages_log.cpp) ---

// The exchange log (services/exchangelog.h): its heading, an event's line behind its time,
// and the verdict, its last line; for a receipt that did not go out, the status itself. Scripts
// look for "в порядке", "не ответил", "с опозданием" and "эхо": each stands in its verdicts only.
QString logHeading(const QString& port, const QString& device, const QDateTime& started,
                   const QString& version);
QString logEvent(const print::JobEvent& event);
QString verdict(const services::LinkVerdict& verdict, const QString& status);
// What follows "Чек направлен на печать." in the status panel where a part had no reply, or an
// echo came instead; empty otherwise.
QString verdictShort(const services::LinkVerdict& verdict);
// The verdict in one short sentence with its words, for the time line of the log's window;
// empty for a receipt that did not go out.
QString verdictHeadline(const services::LinkVerdict& verdict);
// The log window's time line: its name for a screen reader, what it says before any job, what
// each part's reply was so far (and the echo, the bytes beyond the replies), and its seconds
// ("2 с", "0,5 с").
QString timelineName();
QString timelineNoJob();
QString timelineSummary(const services::LinkVerdict& verdict, const services::Exchange& exchange);
QString timelineSeconds(std::chrono::milliseconds at);
// What each of its drawings means: a part's block, a pause, a wait, a reply, a late reply, a
// byte that answers nothing, an echo.
enum class TimelineSign { Block, Pause, Wait, Reply, LateReply, Extra, Echo };
QString timelineLegend(TimelineSign sign);
// The window of the log, and its entry in the menu.
QString logWindowTitle();
QString logNoJobYet();
QString logSaveButton();
QString logFileFilter();
QString logStatusLine(const QString& status); // the status panel's text, whole
QString logSaveFailed(const QString& path, const services::FileError& error);
// --log refused before the port is opened, so nothing was sent: the sample file itself, a
// terminal, a target that cannot be written.
QString logIsTheSample(const QString& path);
QString logIsTerminal(const QString& path);
QString logRefused(const QString& path, const services::FileError& error);

// --- The command line (messages_cli.cpp) ---

// Made from services::kCommandLineOptions: each option with its value's name and what it does.
QString commandLineHelp();
// The name of an option's value as the help and the manual page give it ("ПОРТ", "ФАЙЛ.chek"),
// empty for an option that takes none.
QString optionValue(services::OptionId id);
QString noCommand();
QString unknownOption(const QString& option);
QString missingValue(const QString& option);
QString unexpectedValue(const QString& option);
QString optionNotForMode(const QString& option, const QString& mode);
QString twoModes(const QString& first, const QString& second);
QString missingSampleFile(const QString& mode);
QString extraArgument(const QString& argument);
QString badBrightness(const QString& value);
QString badTallList(const QString& item);
QString malformedSample(const QString& path, const QString& reason);
QString streamSaveFailed(const QString& path, const services::FileError& error);
QString outputFailed(); // standard output refused what was written
// Lines of the status and the live log left out during a job: nobody read them in time.
QString outputDropped(std::size_t lines);
QString seeHelp();
QString noDisplay(); // the window asked for with no display to show it on
// The window's library is missing, or what was found under its name will not do.
QString windowUnusable(const services::WindowLibrary& library);

// --dump without --output on a terminal.
QString streamToTerminal();
// --dump with an --output that is a terminal, however it is named (/dev/tty, /dev/stdout).
QString outputIsTerminal(const QString& path);

} // namespace texts
