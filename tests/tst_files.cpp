// The file code: a name of any bytes reaches the system as it was given and is shown escaped;
// a save follows a chain of links to its end, keeps the owner, group and mode of what it
// replaces, and refuses what the shell's "> file" refuses, checked as "nobody" with the real
// program.

#include "asnobody.h"

#include "services/files.h"
#include "services/messages.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(services::FileError::Kind)

namespace {

const std::string kNew = "new\r\n";

// The names in a folder as the system has them: bytes, not Qt's decoding of them.
QList<QByteArray> namesIn(const QByteArray& folder) {
    QList<QByteArray> names;
    if (DIR* d = ::opendir(folder.constData())) {
        while (const dirent* e = ::readdir(d)) {
            const QByteArray name(e->d_name);
            if (name != "." && name != "..")
                names << name;
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool writeBytes(const QByteArray& path, const QByteArray& content) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool ok = fd >= 0 && ::write(fd, content.constData(), content.size()) == content.size();
    return ::close(fd) == 0 && ok;
}

QByteArray readBytes(const QByteArray& path) {
    QByteArray content(4096, '\0');
    const int fd = ::open(path.constData(), O_RDONLY);
    const ssize_t n = fd >= 0 ? ::read(fd, content.data(), content.size()) : -1;
    ::close(fd);
    return n < 0 ? QByteArray("<unreadable>") : content.left(n);
}

int kindOf(const std::optional<services::FileError>& error) {
    return error ? static_cast<int>(error->kind) : -1;
}

} // namespace

class TestFiles : public QObject {
    Q_OBJECT
  private slots:
    // Windows' file errors as the kinds the messages tell; the table builds and runs here.
    void windowsErrorsBecomeKinds_data() {
        using K = services::FileError::Kind;
        QTest::addColumn<qulonglong>("error");
        QTest::addColumn<K>("kind");
        QTest::newRow("ERROR_FILE_NOT_FOUND 2") << 2ULL << K::NotFound;
        QTest::newRow("ERROR_PATH_NOT_FOUND 3") << 3ULL << K::NotFound;
        QTest::newRow("ERROR_ACCESS_DENIED 5") << 5ULL << K::AccessDenied;
        QTest::newRow("ERROR_WRITE_PROTECT 19") << 19ULL << K::AccessDenied;
        QTest::newRow("ERROR_HANDLE_DISK_FULL 39") << 39ULL << K::DiskFull;
        QTest::newRow("ERROR_DISK_FULL 112") << 112ULL << K::DiskFull;
        QTest::newRow("ERROR_DISK_QUOTA_EXCEEDED 1295") << 1295ULL << K::DiskFull;
        QTest::newRow("ERROR_INVALID_NAME 123") << 123ULL << K::NotFound;
        QTest::newRow("ERROR_DIRECTORY 267") << 267ULL << K::IsFolder;
        QTest::newRow("ERROR_SHARING_VIOLATION 32") << 32ULL << K::System;
    }
    void windowsErrorsBecomeKinds() {
        QFETCH(qulonglong, error);
        QFETCH(services::FileError::Kind, kind);
        QCOMPARE(services::fileKindFromWin32(static_cast<unsigned long>(error)), kind);
    }

    void init() {
        dir_.emplace();
        QVERIFY(dir_->isValid());
        root_ = QFile::encodeName(dir_->path());
    }
    // QTemporaryDir finds its files by Qt's decoding of their names, and misses those that are
    // no UTF-8: the system removes them by their bytes.
    void cleanup() {
        ::nftw(
            root_.constData(),
            [](const char* path, const struct stat*, int, FTW*) {
                ::remove(path);
                return 0;
            },
            16, FTW_DEPTH | FTW_PHYS);
    }

    // Every byte string comes back from the QString that carries it, text stays text, and a
    // message shows what cannot be shown as \x (a byte) or \u (a control character).
    void namesKeepEveryByte_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ASCII") << QByteArray("sample.chek") << "sample.chek";
        QTest::newRow("Cyrillic in UTF-8") << QByteArray("образец.chek") << "образец.chek";
        QTest::newRow("Windows-1251 a in a name")
            << QByteArray("obr\xe0zec.chek") << "obr\\xE0zec.chek";
        QTest::newRow("a Windows-1251 word") << QByteArray("\xee\xe1\xf0") << "\\xEE\\xE1\\xF0";
        QTest::newRow("0xFF") << QByteArray("out\xff.bin") << "out\\xFF.bin";
        QTest::newRow("the bytes of U+FFFD") << QByteArray("\xef\xbf\xbd") << "\\xEF\\xBF\\xBD";
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << "\\xC0\\xAF";
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << "\\xED\\xA0\\x80";
        QTest::newRow("cut short at the end") << QByteArray("a\xd0") << "a\\xD0";
        QTest::newRow("lead byte before ASCII") << QByteArray("\xd0"
                                                              "a")
                                                << "\\xD0a";
        QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << "\\xF4\\x90\\x80\\x80";
        QTest::newRow("four bytes, one character")
            << QByteArray("\xf0\x9f\x98\x80") << QString::fromUtf8("\xf0\x9f\x98\x80");
        QTest::newRow("ESC and a line break") << QByteArray("a\x1b[2J\nb") << "a\\x1B[2J\\nb";
        QTest::newRow("tab, CR, DEL") << QByteArray("\t\r\x7f") << "\\t\\r\\x7F";
        QTest::newRow("C1 control CSI in UTF-8") << QByteArray("\xc2\x9b") << "\\u009B";
        QTest::newRow("right-to-left override") << QByteArray("\xe2\x80\xae") << "\\u202E";
    }
    void namesKeepEveryByte() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        const QString name = services::fromNativeBytes(bytes);
        QCOMPARE(services::toNativeBytes(name), bytes);
        QCOMPARE(texts::shownName(name), shown);
        QVERIFY(!name.contains(QChar::ReplacementCharacter));
        const QString text = QString::fromUtf8(bytes);
        if (!text.contains(QChar::ReplacementCharacter))
            QCOMPARE(name, text);
    }

    // A name that is no UTF-8 (a Windows-1251 name from a stick) opens the file it names,
    // and a save makes that name and no other.
    void filesOfAnyNameAreReadAndReplaced_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("Windows-1251") << QByteArray("obr\xe0zec.chek");
        QTest::newRow("0xFF") << QByteArray("out\xff.bin");
        QTest::newRow("the bytes of U+FFFD") << QByteArray("\xef\xbf\xbd.bin");
        QTest::newRow("a line break") << QByteArray("a\nb");
        QTest::newRow("Cyrillic in UTF-8") << QByteArray("образец.chek");
    }
    void filesOfAnyNameAreReadAndReplaced() {
        QFETCH(QByteArray, name);
        const QByteArray path = root_ + '/' + name;
        QVERIFY(writeBytes(path, "old"));
        std::string content;
        QCOMPARE(kindOf(services::readWholeFile(services::fromNativeBytes(path), content)), -1);
        QCOMPARE(content, std::string("old"));
        QCOMPARE(kindOf(services::writeWholeFile(services::fromNativeBytes(path), kNew)), -1);
        QCOMPARE(namesIn(root_), QList<QByteArray>{name});
        QCOMPARE(readBytes(path), QByteArray::fromStdString(kNew));
        // Made new, too.
        QVERIFY(::unlink(path.constData()) == 0);
        QCOMPARE(kindOf(services::writeWholeFile(services::fromNativeBytes(path), kNew)), -1);
        QCOMPARE(namesIn(root_), QList<QByteArray>{name});
    }

    // Qt's file dialog decodes a name that is no UTF-8 with U+FFFD in place of its bytes:
    // such a name would open or make another file, and is refused.
    void aNameThatLostItsBytesIsRefused() {
        QVERIFY(writeBytes(root_ + "/obr\xe0zec.chek", "old"));
        const QString lost = dir_->filePath(QStringLiteral("obr\uFFFDzec.chek"));
        std::string content;
        QCOMPARE(kindOf(services::readWholeFile(lost, content)),
                 int(services::FileError::Kind::NameLost));
        QCOMPARE(kindOf(services::writeWholeFile(lost, kNew)),
                 int(services::FileError::Kind::NameLost));
        QCOMPARE(
            kindOf(services::writeWholeFile(dir_->filePath(QStringLiteral("new\uFFFD")), kNew)),
            int(services::FileError::Kind::NameLost));
        QCOMPARE(namesIn(root_), QList<QByteArray>{"obr\xe0zec.chek"});
    }

    // A save through links replaces or makes the file at the end of the chain and keeps
    // every link; a loop is refused. Entries: "name>target" a link, "name/" a folder, "name"
    // a file; "@" stands for the test's folder.
    void aSaveFollowsTheWholeChainOfLinks_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("saveTo");
        QTest::addColumn<QString>("written"); // empty: nothing is
        QTest::addColumn<int>("kind");
        const int none = -1;
        QTest::newRow("two links to a file not there yet")
            << QStringList{"dl1>nothere1", "dl2>dl1"} << "dl2"
            << "nothere1" << none;
        QTest::newRow("two links to a file") << QStringList{"real", "l1>real", "l2>l1"} << "l2"
                                             << "real" << none;
        QTest::newRow("relative links through another folder")
            << QStringList{"sub/", "sub/real", "sub/l1>real", "l2>sub/l1"} << "l2"
            << "sub/real" << none;
        QTest::newRow("a link to an absolute link to a file not there yet")
            << QStringList{"sub/", "sub/l1>@/new", "l2>sub/l1"} << "l2"
            << "new" << none;
        QTest::newRow("a link into a folder not there")
            << QStringList{"l1>gone/x"} << "l1" << QString()
            << int(services::FileError::Kind::NotFound);
        QTest::newRow("two links in a loop") << QStringList{"l1>l2", "l2>l1"} << "l1" << QString()
                                             << int(services::FileError::Kind::LinkLoop);
        QTest::newRow("a link to itself")
            << QStringList{"l>l"} << "l" << QString() << int(services::FileError::Kind::LinkLoop);
    }
    void aSaveFollowsTheWholeChainOfLinks() {
        QFETCH(QStringList, entries);
        QFETCH(QString, saveTo);
        QFETCH(QString, written);
        QFETCH(int, kind);
        QList<QPair<QByteArray, QByteArray>> links; // name, target
        int files = 0;
        for (QString entry : entries) {
            entry.replace(u'@', dir_->path());
            const QByteArray path = root_ + '/' + QFile::encodeName(entry.section(u'>', 0, 0));
            if (entry.contains(u'>')) {
                links.append({path, QFile::encodeName(entry.section(u'>', 1))});
                QCOMPARE(::symlink(links.last().second.constData(), path.constData()), 0);
            } else if (entry.endsWith(u'/')) {
                QCOMPARE(::mkdir(path.constData(), 0755), 0);
            } else {
                QVERIFY(writeBytes(path, "old"));
                ++files;
            }
        }
        QCOMPARE(kindOf(services::writeWholeFile(dir_->filePath(saveTo), kNew)), kind);
        for (const auto& [link, target] : std::as_const(links)) {
            QByteArray now(4096, '\0');
            now.truncate(std::max<ssize_t>(0, ::readlink(link.constData(), now.data(), 4096)));
            QCOMPARE(now, target); // still a link, pointing where it did
        }
        if (!written.isEmpty()) {
            QCOMPARE(readBytes(QFile::encodeName(dir_->filePath(written))),
                     QByteArray::fromStdString(kNew));
            files += entries.contains(written) ? 0 : 1;
        }
        // Nothing else was made: no file in a link's place, no temporary file left.
        QDirIterator all(dir_->path(), QDir::Files | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
        int found = 0;
        while (all.hasNext())
            found += QFileInfo(all.next()).isSymLink() ? 0 : 1;
        QCOMPARE(found, files);
    }

    // /dev/stdout and a shell's ">(xxd)" are links to "pipe:[1234]", which only the kernel
    // follows: the command line writes through them into the pipe.
    void aLinkOnlyTheKernelFollowsIsWrittenThrough() {
        int ends[2];
        QCOMPARE(::pipe(ends), 0);
        const QString fd = QStringLiteral("/dev/fd/%1").arg(ends[1]);
        const auto error = services::writeWholeFile(fd, kNew, services::Pipes::WriteInto);
        ::close(ends[1]);
        const QByteArray got = readBytes("/dev/fd/" + QByteArray::number(ends[0]));
        ::close(ends[0]);
        QCOMPARE(kindOf(error), -1);
        QCOMPARE(got, QByteArray::fromStdString(kNew));
    }

    // Root saving over another user's file leaves it that user's, with its mode: set after
    // the owner, which clears the set-user-ID bit.
    void aReplacedFileKeepsItsOwnerGroupAndMode_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("mode");
        QTest::newRow("nobody:nogroup 0640") << "nobody"
                                             << "nogroup" << 0640;
        QTest::newRow("nobody:root 04755") << "nobody"
                                           << "root" << 04755;
    }
    void aReplacedFileKeepsItsOwnerGroupAndMode() {
        QFETCH(QString, user);
        QFETCH(QString, group);
        QFETCH(int, mode);
        if (::geteuid() != 0)
            QSKIP("needs root to give a file to another user");
        const passwd* u = ::getpwnam(user.toLatin1().constData());
        const struct group* g = ::getgrnam(group.toLatin1().constData());
        if (!u || !g)
            QSKIP("no such user or group here");
        const QByteArray path = root_ + "/a.bin";
        QVERIFY(writeBytes(path, "old"));
        QCOMPARE(::chown(path.constData(), u->pw_uid, g->gr_gid), 0);
        QCOMPARE(::chmod(path.constData(), static_cast<mode_t>(mode)), 0);
        QCOMPARE(kindOf(services::writeWholeFile(dir_->filePath(QStringLiteral("a.bin")), kNew)),
                 -1);
        struct stat st = {};
        QCOMPARE(::stat(path.constData(), &st), 0);
        QCOMPARE(st.st_uid, u->pw_uid);
        QCOMPARE(st.st_gid, g->gr_gid);
        QCOMPARE(int(st.st_mode & 07777), mode);
        QCOMPARE(readBytes(path), QByteArray::fromStdString(kNew));
    }

    // What an ordinary user's shell refuses, the save refuses, and says why; the old file
    // stays. The real program runs as "nobody" (as root) from a folder of its own under the
    // temporary folder, saving the stream (--dump --output) or the exchange log (--print
    // --log), whose target is refused before the port is looked for.
    void anOrdinaryUserIsRefusedWhatTheShellRefuses_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<bool>("rootsFile");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason"); // FOLDER: the folder
        QTest::newRow("own file 0644: replaced")
            << "--output" << 0644 << false << 0755 << 0 << QString();
        QTest::newRow("own file 0444")
            << "--output" << 0444 << false << 0755 << 73 << "нет прав доступа.";
        QTest::newRow("own file 0644 in a 0555 folder")
            << "--output" << 0644 << false << 0555 << 73 << "нет прав на запись в папку «FOLDER»";
        QTest::newRow("root's file 0666 in one's own folder")
            << "--output" << 0666 << true << 0755 << 73 << "у файла другой владелец или группа";
        QTest::newRow("--log: own file 0444")
            << "--log" << 0444 << false << 0755 << 73 << "нет прав доступа.";
        QTest::newRow("--log: own file 0644 in a 0555 folder")
            << "--log" << 0644 << false << 0555 << 73 << "нет прав на запись в папку «FOLDER»";
    }
    void anOrdinaryUserIsRefusedWhatTheShellRefuses() {
        QFETCH(QString, option);
        QFETCH(int, fileMode);
        QFETCH(bool, rootsFile);
        QFETCH(int, folderMode);
        QFETCH(int, status);
        QFETCH(QString, reason);
        // Root runs the program as nobody; an ordinary user is one already.
        const bool root = ::geteuid() == 0;
        if (rootsFile && !root)
            QSKIP("needs root to own a file that the user may write");
        QStringList command = root ? asNobody() : QStringList{};
        if (root && command.isEmpty())
            QSKIP("neither runuser nor setpriv is installed");
        const passwd* user = root ? ::getpwnam("nobody") : ::getpwuid(::geteuid());
        QVERIFY(user);
        // The program and the sample where nobody can reach them, wherever the build is.
        QCOMPARE(::chmod(root_.constData(), 0755), 0);
        const QString program = dir_->filePath(QStringLiteral("chekprint"));
        const QString sample = dir_->filePath(QStringLiteral("default.chek"));
        QVERIFY(QFile::copy(QStringLiteral(CHEKPRINT), program));
        QVERIFY(QFile::copy(QStringLiteral(SAMPLE), sample));
        QCOMPARE(::chmod(QFile::encodeName(program).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(sample).constData(), 0644), 0);
        const QString folder = dir_->filePath(QStringLiteral("work"));
        const QString out = folder + QStringLiteral("/out.bin");
        const QByteArray outBytes = QFile::encodeName(out);
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(writeBytes(outBytes, "old"));
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), user->pw_uid, user->pw_gid), 0);
        if (!rootsFile)
            QCOMPARE(::chown(outBytes.constData(), user->pw_uid, user->pw_gid), 0);
        QCOMPARE(::chmod(outBytes.constData(), static_cast<mode_t>(fileMode)), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), static_cast<mode_t>(folderMode)),
                 0);

        command << program;
        QProcess run;
        run.start(command.first(), command.mid(1) << QStringLiteral("--version"));
        if (!run.waitForFinished(15000) || run.exitCode() != 0)
            QSKIP(qPrintable("the user cannot run a program in " + dir_->path()));
        // The port is a name that is not there: the log's target is refused before it.
        const QStringList what =
            option == QLatin1String("--log")
                ? QStringList{"--print", sample, "--port", dir_->filePath("no-port"), "--log", out}
                : QStringList{"--dump", sample, "--output", out};
        run.start(command.first(), command.mid(1) << what);
        const bool finished = run.waitForFinished(15000);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0); // to be removed
        QVERIFY(finished);
        const QString err = QString::fromUtf8(run.readAllStandardError());
        QVERIFY2(run.exitCode() == status, qPrintable(err));
        if (status == 0) {
            QCOMPARE(err, QString());
            QVERIFY(readBytes(outBytes) != "old");
            return;
        }
        QVERIFY2(err.contains("«" + out + "»: " + reason.replace("FOLDER", folder)),
                 qPrintable(err));
        QCOMPARE(readBytes(outBytes), QByteArray("old"));
        QCOMPARE(namesIn(QFile::encodeName(folder)), QList<QByteArray>{"out.bin"});
    }

  private:
    std::optional<QTemporaryDir> dir_;
    QByteArray root_; // the folder's name for the system's calls
};

QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"
