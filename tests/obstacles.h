#pragma once

#include <QByteArray>
#include <QFile>
#include <QMetaType>
#include <QString>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

// What may stand where the program expects a sample file or a port, made in a folder of its
// own: loading, saving and opening a port each meet the same obstacles, and their tables name
// the rows by them.
class Obstacle {
  public:
    enum class Kind {
        Missing,       // nothing of that name
        MissingFolder, // nor the folder it would be in
        File,          // a regular file holding the content
        Unreadable,    // such a file, which its owner may write but not read
        ClosedFolder,  // such a file, writable, in a folder its owner may not write into
        Folder,        // the folder itself
        Fifo,          // opened, it would wait for its other end
        DevNull,       // devices that are neither a file nor a port
        DevZero,
        DevFull,
        NoName, // an empty name
    };

    explicit Obstacle(Kind kind, const QByteArray& content = "old")
        : kind_(kind), path_(dir_.filePath(QStringLiteral("x.chek"))) {
        made_ = dir_.isValid();
        switch (kind) {
        case Kind::Missing:
            break;
        case Kind::MissingFolder:
            path_ = dir_.filePath(QStringLiteral("no/such/folder/x.chek"));
            break;
        case Kind::Unreadable:
        case Kind::ClosedFolder:
            if (::geteuid() == 0) {
                skipReason_ = kind == Kind::Unreadable ? QStringLiteral("root reads any file")
                                                       : QStringLiteral("root writes anywhere");
                break;
            }
            [[fallthrough]];
        case Kind::File:
            if (QFile f(path_); !f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
                made_ = false;
            if (kind == Kind::Unreadable)
                QFile::setPermissions(path_, QFile::WriteOwner);
            if (kind == Kind::ClosedFolder)
                QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::ExeOwner);
            break;
        case Kind::Folder:
            path_ = dir_.path();
            break;
        case Kind::Fifo:
            made_ = made_ && ::mkfifo(QFile::encodeName(path_).constData(), 0600) == 0;
            break;
        case Kind::DevNull:
        case Kind::DevZero:
        case Kind::DevFull:
            path_ = kind == Kind::DevNull   ? QStringLiteral("/dev/null")
                    : kind == Kind::DevZero ? QStringLiteral("/dev/zero")
                                            : QStringLiteral("/dev/full");
            if (!QFile::exists(path_))
                skipReason_ = QStringLiteral("no ") + path_;
            break;
        case Kind::NoName:
            path_.clear();
            break;
        }
    }
    ~Obstacle() {
        // Or QTemporaryDir could not remove what is in it.
        if (kind_ == Kind::ClosedFolder)
            QFile::setPermissions(dir_.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    Obstacle(const Obstacle&) = delete;
    Obstacle& operator=(const Obstacle&) = delete;

    // What the program under test is given.
    QString path() const { return path_; }
    // The test's own folder, which the obstacle is in or is.
    QString folder() const { return dir_.path(); }
    // Why this obstacle means nothing here (root passes every permission; a device that is not
    // there); empty where it does.
    QString skipReason() const { return skipReason_; }
    // Whether it stands; false where making it failed.
    bool made() const { return made_; }

  private:
    QTemporaryDir dir_;
    Kind kind_;
    QString path_;
    QString skipReason_;
    bool made_ = false;
};
Q_DECLARE_METATYPE(Obstacle::Kind)

// The obstacle of a table's current row (column "obstacle"), as `name`, holding `content` where
// it is a file; the row is skipped, with the reason, where it means nothing on this machine.
#define FETCH_OBSTACLE(name, content)                                                              \
    QFETCH(Obstacle::Kind, obstacle);                                                              \
    const Obstacle name(obstacle, content);                                                        \
    if (!name.skipReason().isEmpty())                                                              \
        QSKIP(qPrintable(name.skipReason()));                                                      \
    QVERIFY2(name.made(), qPrintable(name.path()))
