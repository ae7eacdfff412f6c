// The preview: what stands beside the paper strip, and the saving of its picture.
#include "messages.h"
#include "messages_p.h"

namespace texts {

using detail::characterWord;
using detail::fileReason;
using detail::instead;
using detail::quoted;
using detail::shownFile;

QString previewTitle() {
    return QStringLiteral("Просмотр чека");
}

QString previewBrightness(int brightness) {
    return QStringLiteral("Яркость печати: %1").arg(brightness);
}

// The two arguments are independent: part 2 in the tall font reads "2 часть чека, шрифт высокий".
QString previewPartHeading(int part, bool tall) {
    return QStringLiteral("%1 часть чека, шрифт %2")
        .arg(part)
        .arg(tall ? QStringLiteral("высокий") : QStringLiteral("обычный"));
}

// The 16 is written into the sentence, not passed in; characters only fills the number and picks
// the form of the word after it.
QString previewOverlong(int characters) {
    return QStringLiteral("← %1 %2, на бумаге не более 16")
        .arg(characters)
        .arg(characterWord(characters));
}

// Each pair holds the printed character first and the typed one second, the order instead() reads
// them in. An empty list would leave the arrow alone.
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

QString previewPictureFilter() {
    return QStringLiteral("Рисунок PNG (*.png)");
}

// Both texts go into one arg() call, so a "%2" inside a file name stays as it is instead of being
// filled with the reason.
QString pictureSaveFailed(const QString& path, const services::FileError& error) {
    return QStringLiteral("Не удалось сохранить рисунок в файл «%1»: %2.")
        .arg(shownFile(path), fileReason(error));
}

} // namespace texts
