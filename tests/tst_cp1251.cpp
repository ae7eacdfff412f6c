#include "sample/cp1251.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

class TestCp1251 : public QObject {
    Q_OBJECT
  private slots:
    void everyByteSurvivesTheWayToUnicodeAndBack() {
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<unsigned char>(b);
            const auto back = sample::unicodeToCp1251(sample::cp1251ToUnicode(byte));
            QVERIFY2(back && *back == byte, qPrintable(QString::number(b, 16)));
        }
    }

    void agreesWithQtsOwnConverter() {
        QStringDecoder decoder("windows-1251");
        if (!decoder.isValid())
            QSKIP("this Qt has no ICU-backed windows-1251 converter");
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            const QString qt = decoder.decode(QByteArrayView(&byte, 1));
            QCOMPARE(qt.size(), 1);
            const char32_t ours = sample::cp1251ToUnicode(static_cast<unsigned char>(b));
            if (b == 0x98 && qt.front() != QChar(0x98)) {
                // Unassigned in the code page; ICU leaves it undefined, we keep it as U+0098.
                QCOMPARE(ours, char32_t{0x98});
                continue;
            }
            QCOMPARE(char32_t{qt.front().unicode()}, ours);
        }
    }

    void foreignCharactersBecomeQuestionMarks_data() {
        QTest::addColumn<QString>("utf8");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << "Aa 1\r\n" << QByteArray("Aa 1\r\n");
        QTest::newRow("cyrillic Ёё Яя") << "ЁёЯя" << QByteArray("\xA8\xB8\xDF\xFF");
        QTest::newRow("euro sign and no-break space") << "€\u00A0" << QByteArray("\x88\xA0");
        QTest::newRow("greek alpha") << "α" << QByteArray("?");
        QTest::newRow("emoji outside the BMP") << "x😀y" << QByteArray("x?y");
    }
    void foreignCharactersBecomeQuestionMarks() {
        QFETCH(QString, utf8);
        QFETCH(QByteArray, bytes);
        const std::string out = sample::utf8ToCp1251(utf8.toStdString());
        QCOMPARE(QByteArray::fromStdString(out), bytes);
    }

    void malformedUtf8BecomesQuestionMarks() {
        QCOMPARE(sample::utf8ToCp1251("a\xC3"), std::string("a?"));
        QCOMPARE(sample::utf8ToCp1251("\xFF"), std::string("?"));
        QCOMPARE(sample::utf8ToCp1251("\xD0\x41"), std::string("?A"));
    }

    void bytesToUtf8() {
        QCOMPARE(QString::fromStdString(sample::cp1251ToUtf8("\xCF\xF0\xE8\xE2\xE5\xF2 \xB9")),
                 QStringLiteral("Привет №"));
    }
};

QTEST_GUILESS_MAIN(TestCp1251)
#include "tst_cp1251.moc"
