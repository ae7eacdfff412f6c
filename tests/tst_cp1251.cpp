/*
 * Checks the conversion between Windows-1251 bytes and Unicode in both directions. Two tests walk
 * the 256 byte values, first as a round trip and then against Qt's own decoder. The table-driven
 * tests feed UTF-8 text and compare the exact bytes that come out, with a question mark for what
 * has no byte or is not valid UTF-8.
 */
#include "sample/cp1251.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

class TestCp1251 : public QObject {
    Q_OBJECT
  private slots:
    void everyByteSurvivesTheWayToUnicodeAndBack() {
        // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop
        // would not end.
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
                // Our value is already checked here; the comparison below would fail against Qt's
                // different character.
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
        // The emoji is two UTF-16 units in the QString but one code point in UTF-8, so it gives
        // one question mark.
        QTest::newRow("emoji outside the BMP") << "x😀y" << QByteArray("x?y");
    }
    void foreignCharactersBecomeQuestionMarks() {
        QFETCH(QString, utf8);
        QFETCH(QByteArray, bytes);
        const std::string out = sample::utf8ToCp1251(utf8.toStdString());
        QCOMPARE(QByteArray::fromStdString(out), bytes);
    }

    // Input is raw bytes, since a QString could not carry broken UTF-8. Each rejected byte gives
    // its own question mark, and a valid byte after a cut sequence is kept: D0 41 becomes "?A".
    void malformedUtf8BecomesQuestionMarks_data() {
        QTest::addColumn<QByteArray>("utf8");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("cut sequence a C3") << QByteArray("a\xC3") << QByteArray("a?");
        QTest::newRow("byte FF") << QByteArray("\xFF") << QByteArray("?");
        QTest::newRow("lead without continuation D0 41")
            << QByteArray("\xD0\x41") << QByteArray("?A");
        QTest::newRow("overlong A C1 81") << QByteArray("\xC1\x81") << QByteArray("??");
        QTest::newRow("overlong NUL C0 80") << QByteArray("\xC0\x80", 2) << QByteArray("??");
        QTest::newRow("overlong slash E0 80 AF") << QByteArray("\xE0\x80\xAF") << QByteArray("???");
        // Decoded without a length check, these bytes would give U+20AC, the euro sign, and come
        // out as 88.
        QTest::newRow("overlong F0 82 82 AC")
            << QByteArray("\xF0\x82\x82\xAC") << QByteArray("????");
        QTest::newRow("surrogate ED A0 80") << QByteArray("\xED\xA0\x80") << QByteArray("???");
        QTest::newRow("past U+10FFFF F4 90 80 80")
            << QByteArray("\xF4\x90\x80\x80") << QByteArray("????");
        // U+10FFFF is well formed but has no byte, so its four bytes give one question mark, not
        // four.
        QTest::newRow("shortest forms stay Ё 7F U+10FFFF")
            << QByteArray("\xD0\x81\x7F\xF4\x8F\xBF\xBF") << QByteArray("\xA8\x7F?");
    }
    void malformedUtf8BecomesQuestionMarks() {
        QFETCH(QByteArray, utf8);
        QFETCH(QByteArray, bytes);
        QCOMPARE(QByteArray::fromStdString(sample::utf8ToCp1251(utf8.toStdString())), bytes);
    }

    void bytesToUtf8() {
        QCOMPARE(QString::fromStdString(sample::cp1251ToUtf8("\xCF\xF0\xE8\xE2\xE5\xF2 \xB9")),
                 QStringLiteral("Привет №"));
    }
};

QTEST_GUILESS_MAIN(TestCp1251)
#include "tst_cp1251.moc"
