#include "print/devicecode.h"
#include "sample/check.h"
#include "sample/cp1251.h"

#include <QTest>

using sample::Misprint;
using sample::PartCaret;

namespace {

// A part of `n` characters whose caret stands in place or not.
PartCaret part(int n, bool inPlace) {
    PartCaret p;
    p.characterCount = n;
    p.lineCount = 1;
    p.caret = inPlace ? n : 0;
    p.caretLine = inPlace ? 1 : 0;
    p.lineStart = p.caret;
    return p;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<Misprint>)

class TestCheck : public QObject {
    Q_OBJECT
  private slots:
    void lengthTest_data() {
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<int>("failingPart"); // 0: passes
        QTest::addColumn<bool>("tooShort");
        QTest::newRow("2 and 254 pass") << QList<int>{2, 254, 2, 254} << 0 << false;
        QTest::newRow("part 2 of 1 character") << QList<int>{17, 1, 18, 96} << 2 << true;
        QTest::newRow("part 1 of 0 characters") << QList<int>{0, 72, 18, 96} << 1 << true;
        QTest::newRow("part 4 of 255") << QList<int>{17, 72, 18, 255} << 4 << false;
        QTest::newRow("part 2 of 255") << QList<int>{17, 255, 18, 96} << 2 << false;
        QTest::newRow("parts 1 and 3 fail: only part 1") << QList<int>{1, 72, 300, 96} << 1 << true;
        QTest::newRow("part 3 of 1") << QList<int>{17, 72, 1, 96} << 3 << true;
    }
    void lengthTest() {
        QFETCH(QList<int>, counts);
        QFETCH(int, failingPart);
        QFETCH(bool, tooShort);
        std::array<PartCaret, 4> parts;
        for (std::size_t i = 0; i < 4; ++i) {
            parts[i] = part(counts[static_cast<qsizetype>(i)], true);
            if (failingPart != 0)
                parts[i].text = "\x93\r\n"; // “: would be told, were the length right
        }
        const auto result = sample::checkSample(parts);
        if (failingPart == 0) {
            QVERIFY(!result.lengthError);
            QVERIFY(result.ready());
            return;
        }
        QVERIFY(result.lengthError);
        QCOMPARE(result.lengthError->part, failingPart);
        QCOMPARE(result.lengthError->tooShort, tooShort);
        QVERIFY(!result.ready());
        // The tests after it did not run.
        QCOMPARE(result.caretInPlace, (std::array<bool, 4>{}));
        QVERIFY(!result.misprinted());
    }

    // Bytes 0x80..0x9F are the device's capitals: “ (0x93) comes out as У (0xD3).
    void misprints_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::vector<Misprint>>("expected");
        QTest::newRow("“ОБРАЗЕЦ” – …, each once")
            << "“ОБРАЗЕЦ” – …\r\n"
            << std::vector<Misprint>{{0x93, 1}, {0x94, 1}, {0x96, 1}, {0x85, 1}};
        QTest::newRow("the same quote twice in a line, and again in line 3")
            << "„a„\r\nb\r\n„\r\n"
            << std::vector<Misprint>{{0x84, 1}, {0x84, 3}};
        QTest::newRow("€ and • in a last line without a line break")
            << "x\r\n€•" << std::vector<Misprint>{{0x88, 2}, {0x95, 2}};
        QTest::newRow("№, the capitals, « » and a no-break space print as typed")
            << QStringLiteral("№ 5 АБВЭЮЯ «ё» \u00A0\r\n") << std::vector<Misprint>{};
    }
    void misprints() {
        QFETCH(QString, text);
        QFETCH(std::vector<Misprint>, expected);
        QCOMPARE(sample::misprints(sample::utf8ToCp1251(text.toStdString())), expected);
    }

    // What the check says agrees with the device code for every byte: exactly the bytes that
    // go out as they are but are read back as another character, and the letter they come out as.
    void printsAsCapitalIsTheDeviceCodesReading() {
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<unsigned char>(b);
            const bool other =
                print::kodirowka(byte) == byte && print::fromDeviceCode(byte) != byte;
            QCOMPARE(sample::printsAsCapital(byte), other);
            if (other)
                QCOMPARE(sample::printedCapital(byte), print::fromDeviceCode(byte));
        }
    }

    // After the length test, every part is looked at for both; a misprint alone makes the
    // sample not ready.
    void misprintsAndCaretsOfEveryPart() {
        std::array<PartCaret, 4> parts{part(17, true), part(72, false), part(18, true),
                                       part(96, true)};
        parts[2].text = sample::utf8ToCp1251("ИТОГ – 5\r\n");
        const auto result = sample::checkSample(parts);
        QVERIFY(!result.lengthError);
        QCOMPARE(result.misprints[2], (std::vector<Misprint>{{0x96, 1}}));
        QVERIFY(result.misprints[0].empty() && result.misprints[1].empty());
        QCOMPARE(result.caretInPlace, (std::array<bool, 4>{true, false, true, true}));
        QVERIFY(!result.ready());
        parts[1] = part(72, true);
        QVERIFY(!sample::checkSample(parts).ready());
        parts[2].text = "OK\r\n";
        QVERIFY(sample::checkSample(parts).ready());
    }

    void caretTestLooksAtEveryPart() {
        const auto result =
            sample::checkSample({part(17, false), part(72, true), part(18, false), part(96, true)});
        QVERIFY(!result.lengthError);
        QCOMPARE(result.caretInPlace, (std::array<bool, 4>{false, true, false, true}));
        QVERIFY(!result.ready());
    }

    void caretInPlace_data() {
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("caretLine");
        QTest::addColumn<int>("lineStart");
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<bool>("inPlace");
        // "AB\r\n": 1 line; the empty line behind it starts at 4.
        QTest::newRow("behind the final line break") << 4 << 1 << 4 << 1 << true;
        QTest::newRow("at the start of the text") << 0 << 0 << 0 << 1 << false;
        QTest::newRow("before the line break") << 2 << 0 << 0 << 1 << false;
        // "AB": no final line break, the caret at the end is still on line 0.
        QTest::newRow("end of a text without a line break") << 2 << 0 << 0 << 1 << false;
        // "A\r\n\r\n": 2 lines, the last of them empty but counted.
        QTest::newRow("two final line breaks, caret at the end") << 5 << 2 << 5 << 2 << true;
        QTest::newRow("two final line breaks, caret between") << 3 << 1 << 3 << 2 << false;
    }
    void caretInPlace() {
        QFETCH(int, caret);
        QFETCH(int, caretLine);
        QFETCH(int, lineStart);
        QFETCH(int, lineCount);
        QFETCH(bool, inPlace);
        QCOMPARE(sample::caretInPlace({10, caret, caretLine, lineStart, lineCount, {}}), inPlace);
    }
};

QTEST_GUILESS_MAIN(TestCheck)
#include "tst_check.moc"
