/*
 * Reads or writes a file in one call, returning nothing on success and the error text on failure.
 * On Unix the write first asks what kind of file the path names, which decides between replacing
 * it whole and writing straight into it.
 */
#include "files.h"

#include <QFile>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

bool writeAll(QFileDevice& file, const std::string& content) {
    const auto size = static_cast<qint64>(content.size());
    return file.write(content.data(), size) == size && file.flush();
}

} // namespace

std::optional<QString> readWholeFile(const QString& path, std::string& content) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const QByteArray data = file.readAll();
    // readAll() reports no failure itself, so the error state tells a broken read from a short
    // file; content is then left untouched.
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    content.assign(data.constData(), static_cast<std::size_t>(data.size()));
    return std::nullopt;
}

std::optional<QString> writeWholeFile(const QString& path, const std::string& content) {
#ifdef Q_OS_UNIX
    struct stat st {};
    // A path that does not exist yet, or a folder, goes on to QSaveFile below.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode) &&
        !S_ISDIR(st.st_mode)) {
        // A FIFO or socket would hold the window until someone reads it: refuse those.
        if (!S_ISCHR(st.st_mode))
            return QStringLiteral("это не обычный файл");
        QFile device(path);
        if (!device.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
            !writeAll(device, content))
            return device.errorString();
        return std::nullopt;
    }
#endif
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (!writeAll(file, content) || !file.commit()) {
        // Taken before cancelWriting(), which sets an error text of its own.
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    return std::nullopt;
}
