#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <utility>

// A whole file as it is on disk, or a marker that cannot be mistaken for content.
inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

inline void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// A file of any name, made and removed by its bytes: QTemporaryDir removes only what Qt's
// decoding of the names finds.
struct RawFile {
    RawFile(QByteArray name, const QByteArray& content) : path(std::move(name)) {
        if (content.isEmpty())
            return;
        if (const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644); fd >= 0) {
            made = ::write(fd, content.constData(), std::size_t(content.size())) == content.size();
            ::close(fd);
        }
    }
    ~RawFile() { ::unlink(path.constData()); }
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;
    QByteArray path;
    bool made = false;
};
