// The systems' error codes as the kinds the operator's sentences are chosen by.

#include "print/linkerror.h"

#include <QTest>

#include <cerrno>

using Kind = print::LinkError::Kind;
// Registers the enum with Qt's meta-type system, through which the test tables carry a Kind in a
// column and QFETCH takes it out again. The macro has to stand at namespace scope, so it comes
// before the class.
Q_DECLARE_METATYPE(Kind)

class TestLinkError : public QObject {
    Q_OBJECT
  private slots:
    // QtTest pairs this table with kindFromErrno() by the _data suffix and runs that method once
    // per row. The rows use the host's errno macros, not numbers, because the values differ
    // between systems.
    void kindFromErrno_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<Kind>("kind");
        QTest::newRow("ENOENT") << ENOENT << Kind::NotFound;
        QTest::newRow("ENOTDIR") << ENOTDIR << Kind::NotFound;
        QTest::newRow("EACCES") << EACCES << Kind::AccessDenied;
        QTest::newRow("EPERM") << EPERM << Kind::AccessDenied;
        QTest::newRow("EROFS") << EROFS << Kind::AccessDenied;
        QTest::newRow("EBUSY") << EBUSY << Kind::Busy;
        // On Linux this is the same number as EAGAIN, elsewhere it may differ. Both rows stand so
        // that either spelling must come out as Busy.
        QTest::newRow("EWOULDBLOCK") << EWOULDBLOCK << Kind::Busy;
        QTest::newRow("EAGAIN") << EAGAIN << Kind::Busy;
        QTest::newRow("EIO") << EIO << Kind::Gone;
        QTest::newRow("ENXIO") << ENXIO << Kind::Gone;
        QTest::newRow("ENODEV") << ENODEV << Kind::Gone;
        // From here on the codes have no kind of their own and fall to System. Zero is among them,
        // so "no error" gives a kind too.
        QTest::newRow("EINVAL") << EINVAL << Kind::System;
        QTest::newRow("ENOMEM") << ENOMEM << Kind::System;
        QTest::newRow("0") << 0 << Kind::System;
    }
    void kindFromErrno() {
        QFETCH(int, error);
        QFETCH(Kind, kind);
        QCOMPARE(print::kindFromErrno(error), kind);
    }

    // The values of winerror.h, written out here as well: a slip in the table's own copy shows.
    void kindFromWin32_data() {
        // The column is wider than the function's parameter: unsigned long has 32 bits on Windows
        // and 64 on most other systems. The test casts back before the call.
        QTest::addColumn<qulonglong>("error");
        QTest::addColumn<Kind>("kind");
        QTest::newRow("ERROR_FILE_NOT_FOUND 2") << 2ULL << Kind::NotFound;
        QTest::newRow("ERROR_PATH_NOT_FOUND 3") << 3ULL << Kind::NotFound;
        QTest::newRow("ERROR_BAD_NET_NAME 67") << 67ULL << Kind::NotFound;
        QTest::newRow("ERROR_INVALID_NAME 123") << 123ULL << Kind::NotFound;
        // A COM port that another program holds answers access denied.
        QTest::newRow("ERROR_ACCESS_DENIED 5") << 5ULL << Kind::AccessDenied;
        QTest::newRow("ERROR_SHARING_VIOLATION 32") << 32ULL << Kind::Busy;
        QTest::newRow("ERROR_BAD_COMMAND 22") << 22ULL << Kind::Gone;
        QTest::newRow("ERROR_GEN_FAILURE 31") << 31ULL << Kind::Gone;
        QTest::newRow("ERROR_OPERATION_ABORTED 995") << 995ULL << Kind::Gone;
        QTest::newRow("ERROR_DEVICE_NOT_CONNECTED 1167") << 1167ULL << Kind::Gone;
        QTest::newRow("ERROR_INVALID_PARAMETER 87") << 87ULL << Kind::System;
        QTest::newRow("ERROR_SEM_TIMEOUT 121") << 121ULL << Kind::System;
        QTest::newRow("0") << 0ULL << Kind::System;
    }
    void kindFromWin32() {
        QFETCH(qulonglong, error);
        QFETCH(Kind, kind);
        QCOMPARE(print::kindFromWin32(static_cast<unsigned long>(error)), kind);
    }
};

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestLinkError)
#include "tst_linkerror.moc"
