/*
 * Checks how the four text parts of a sample are saved to a file and loaded back, byte for byte. A
 * part is stored as a count line, its text lines and an empty closing line, the count being the
 * number of text lines plus one. Expected files are written out by hand, so the writer and the
 * reader are each held to the format as well as to each other. A slot with a _data twin runs once
 * per row of that table, and the slots share no state, so their order does not matter.
 */
#include "sample/chekfile.h"
#include "sample/cp1251.h"

#include <QTest>

using sample::PartTexts;

namespace {

// QTest prints a QByteArray when a comparison fails, and the conversion goes by length, so a NUL
// byte does not cut the content short.
QByteArray bytes(const std::string& s) {
    return QByteArray::fromStdString(s);
}
// Literals here are UTF-8 while the file holds Windows-1251, so expected Cyrillic text has to be
// converted before bytes are compared.
std::string cp(const char* utf8) {
    return sample::utf8ToCp1251(utf8);
}

} // namespace

// Lets std::optional<int> serve as a column type in addColumn and QFETCH.
Q_DECLARE_METATYPE(std::optional<int>)

class TestChekFile : public QObject {
    Q_OBJECT
  private slots:
    void writesTheDefaultSampleLineByLine() {
        // The counts are 2, 5, 2 and 7 for parts of 1, 4, 1 and 6 lines. Each pair of backslashes
        // in the literal is one in the file.
        const std::string expected = cp("2\r\n"
                                        "  ООО \"ОБРАЗЕЦ\"\r\n"
                                        "\r\n"
                                        "5\r\n"
                                        "\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\r\n"
                                        "ОТД1     *400.00\r\n"
                                        "ОТД2   *13000.00\r\n"
                                        "\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\r\n"
                                        "\r\n"
                                        "2\r\n"
                                        "ИТОГ   *13400.00\r\n"
                                        "\r\n"
                                        "7\r\n"
                                        "20:44   20.08.08\r\n"
                                        "КАССИР1  N2\r\n"
                                        "ТАЛИР N1234567\r\n"
                                        "ИНН 123456789000\r\n"
                                        " <ПФП 00000013>\r\n"
                                        "     СПАСИБО\r\n"
                                        "\r\n");
        QCOMPARE(bytes(sample::writeChek(sample::defaultSample())), bytes(expected));
    }

    void writesEmptyAndUnterminatedParts() {
        // A final line break ends a line and does not begin another: "ab" and "\r\n" are one line
        // each, count 2, while "a\r\n\r\n" is two, count 3.
        const PartTexts parts = {"", "ab", "\r\n", "a\r\n\r\n"};
        QCOMPARE(bytes(sample::writeChek(parts)),
                 QByteArray("1\r\n\r\n"             // empty: count 1, closing line
                            "2\r\nab\r\n\r\n"       // no final break: one line all the same
                            "2\r\n\r\n\r\n"         // one empty line
                            "3\r\na\r\n\r\n\r\n")); // a line and an empty one
    }

    // Equality holds only for parts that are empty or end in CR LF: the reader ends each line with
    // one, so "ab" would come back as "ab\r\n".
    void roundTripsTheDefaultSample() {
        const auto loaded = sample::readChek(sample::writeChek(sample::defaultSample()));
        QVERIFY(loaded.ok());
        QCOMPARE(loaded.parts, sample::defaultSample());
    }

    void everyByteValueSurvivesASaveAndALoad() {
        // All bytes but the line structure itself: CR and LF are what lines are made of.
        std::string line;
        // The counter is an int because an unsigned char would wrap from 255 to 0 and never end
        // the loop.
        for (int b = 0; b < 256; ++b) {
            if (b != '\r' && b != '\n')
                line += static_cast<char>(b);
        }
        // Puts the 254 bytes in a first, a second and a last line of a part. Part 3 is one empty
        // line, which must not come back as an empty part.
        const PartTexts parts = {line + "\r\n", "x\r\n" + line + "\r\n", "\r\n", line + "\r\n"};
        const auto loaded = sample::readChek(sample::writeChek(parts));
        QVERIFY(loaded.ok());
        QCOMPARE(loaded.parts, parts);
    }

    void tooManyLinesIsRefusedBeforeWriting_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("part");
        QTest::addColumn<std::optional<int>>("expected");
        // 254 lines give the count 255, the largest that eight bits hold. One line more would give
        // 256, which the reader takes as 0.
        QTest::newRow("254 lines in part 1 fit") << 254 << 0 << std::optional<int>{};
        QTest::newRow("255 lines in part 1") << 255 << 0 << std::optional<int>{1};
        QTest::newRow("255 lines in part 4") << 255 << 3 << std::optional<int>{4};
    }
    void tooManyLinesIsRefusedBeforeWriting() {
        QFETCH(int, lines);
        QFETCH(int, part);
        QFETCH(std::optional<int>, expected);
        PartTexts parts;
        for (int i = 0; i < lines; ++i)
            parts[static_cast<std::size_t>(part)] += "x\r\n";
        // The row's part is an index from 0, the result a number from 1: index 3 is reported as 4.
        QCOMPARE(sample::partWithTooManyLines(parts), expected);
    }

    // Accepted are leading blanks, then a decimal number with an optional sign, or unsigned hex
    // after $, x or 0x in either case. In rows that do not convert, the value 0 is a filler and is
    // not compared.
    void convertsCountLines_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("converts");
        QTest::addColumn<int>("value");
        QTest::newRow("2") << QByteArray("2") << true << 2;
        QTest::newRow("blank then 2") << QByteArray(" 2") << true << 2;
        QTest::newRow("many blanks then 007") << QByteArray("   007") << true << 7;
        QTest::newRow("+5") << QByteArray("+5") << true << 5;
        QTest::newRow("-1") << QByteArray("-1") << true << -1;
        QTest::newRow("$FF") << QByteArray("$FF") << true << 255;
        QTest::newRow("xff") << QByteArray("xff") << true << 255;
        QTest::newRow("X1A") << QByteArray("X1A") << true << 26;
        QTest::newRow("0x10") << QByteArray("0x10") << true << 16;
        QTest::newRow("0X10") << QByteArray("0X10") << true << 16;
        // Hex fills all 32 bits and is read as two's complement, so eight F digits give -1,
        // whereas decimal 2147483648 is refused.
        QTest::newRow("$FFFFFFFF") << QByteArray("$FFFFFFFF") << true << -1;
        QTest::newRow("2147483647") << QByteArray("2147483647") << true << 2147483647;
        // Written as a subtraction because 2147483648 does not fit an int, and the minus sign
        // would apply only afterwards.
        QTest::newRow("-2147483648") << QByteArray("-2147483648") << true << (-2147483647 - 1);
        QTest::newRow("2147483648 beyond 32 bits") << QByteArray("2147483648") << false << 0;
        QTest::newRow("99999999999999999999") << QByteArray("99999999999999999999") << false << 0;
        QTest::newRow("$123456789 nine digits") << QByteArray("$123456789") << false << 0;
        QTest::newRow("2 then blank") << QByteArray("2 ") << false << 0;
        QTest::newRow("empty") << QByteArray("") << false << 0;
        QTest::newRow("blanks only") << QByteArray("   ") << false << 0;
        QTest::newRow("abc") << QByteArray("abc") << false << 0;
        QTest::newRow("$ alone") << QByteArray("$") << false << 0;
        QTest::newRow("0x alone") << QByteArray("0x") << false << 0;
        QTest::newRow("sign alone") << QByteArray("-") << false << 0;
        QTest::newRow("-$FF signed hex") << QByteArray("-$FF") << false << 0;
        QTest::newRow("tab then 2") << QByteArray("\t2") << false << 0;
        QTest::newRow("1.5") << QByteArray("1.5") << false << 0;
    }
    void convertsCountLines() {
        QFETCH(QByteArray, line);
        QFETCH(bool, converts);
        QFETCH(int, value);
        const auto result = sample::convertCountLine(line.toStdString());
        // A mismatch returns from the slot here, so the optional is not dereferenced below when it
        // is empty.
        QCOMPARE(result.has_value(), converts);
        if (converts)
            QCOMPARE(*result, value);
    }

    void readsCountsIntoEightBits_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("part1");
        QTest::addColumn<QByteArray>("part2");
        // "0" and "256" read no line: the next line is the next part's count line.
        QTest::newRow("0") << QByteArray("0\r\n2\r\nb\r\n\r\n") << QByteArray("")
                           << QByteArray("b\r\n");
        QTest::newRow("256") << QByteArray("256\r\n2\r\nb\r\n\r\n") << QByteArray("")
                             << QByteArray("b\r\n");
        // 257 - 256 = 1, so just the closing line is consumed and the following "2" is the count
        // of part 2.
        QTest::newRow("257 is 1") << QByteArray("257\r\n\r\n2\r\nb\r\n\r\n") << QByteArray("")
                                  << QByteArray("b\r\n");
        QTest::newRow("1 consumes the empty line")
            << QByteArray("1\r\n\r\n2\r\nb\r\n\r\n") << QByteArray("") << QByteArray("b\r\n");
    }
    // The files stop after part 2, which the reader accepts, so two blocks are enough for a row.
    void readsCountsIntoEightBits() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, part1);
        QFETCH(QByteArray, part2);
        const auto loaded = sample::readChek(file.toStdString());
        QVERIFY(loaded.ok());
        QCOMPARE(bytes(loaded.parts[0]), part1);
        QCOMPARE(bytes(loaded.parts[1]), part2);
    }

    void readsLineEndings_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("part4");
        // Count 3 covers a, b and the closing line, which does not become part of the text.
        QTest::newRow("CR LF") << QByteArray("3\r\na\r\nb\r\n\r\n") << QByteArray("a\r\nb\r\n");
        QTest::newRow("LF alone") << QByteArray("3\na\nb\n\n") << QByteArray("a\r\nb\r\n");
        QTest::newRow("lone CR is dropped")
            << QByteArray("2\r\na\rb\r\n\r\n") << QByteArray("ab\r\n");
        // The count promises a closing line that never comes; the text line is kept and still gets
        // its CR LF.
        QTest::newRow("no final line break") << QByteArray("2\r\nab") << QByteArray("ab\r\n");
        QTest::newRow("long line") << QByteArray("2\n") + QByteArray(100000, 'x') + "\n\n"
                                   << QByteArray(100000, 'x') + "\r\n";
    }
    void readsLineEndings() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, part4);
        // Parts 1 to 3 empty, so the row's block is the last of the file.
        const auto loaded = sample::readChek(("1\r\n\r\n1\n\n1\r\n\r\n" + file).toStdString());
        QVERIFY(loaded.ok());
        QCOMPARE(bytes(loaded.parts[3]), part4);
    }

    // A file may end once part 2 is read, but a count line that is present must convert, in the
    // later parts too. Where a load fails, badLine is the count line as it stood, blanks included.
    void truncatedFiles_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("badLine");
        QTest::newRow("empty file") << QByteArray() << false << QByteArray("");
        // With no count line for part 2 the load fails, and the line reported is empty.
        QTest::newRow("ends after part 1")
            << QByteArray("2\r\na\r\n\r\n") << false << QByteArray("");
        QTest::newRow("ends after part 2")
            << QByteArray("2\r\na\r\n\r\n2\r\nb\r\n\r\n") << true << QByteArray();
        QTest::newRow("ends after part 3")
            << QByteArray("1\r\n\r\n1\r\n\r\n2\r\nc\r\n\r\n") << true << QByteArray();
        // Count 5 announces four lines and the closing one; only one line follows, and the load
        // still succeeds.
        QTest::newRow("ends inside part 3's block")
            << QByteArray("1\r\n\r\n1\r\n\r\n5\r\nc\r\n") << true << QByteArray();
        QTest::newRow("abc as first line") << QByteArray("abc\r\n") << false << QByteArray("abc");
        QTest::newRow("bad count in part 3")
            << QByteArray("1\r\n\r\n1\r\n\r\n3x\r\n") << false << QByteArray("3x");
        QTest::newRow("bad count in part 4")
            << QByteArray("1\r\n\r\n1\r\n\r\n1\r\n\r\n4 \r\n") << false << QByteArray("4 ");
        // An empty line is not the end of the file: it is taken as a count and fails to convert.
        QTest::newRow("blank line where part 4's count stands")
            << QByteArray("1\r\n\r\n1\r\n\r\n1\r\n\r\n\r\n") << false << QByteArray("");
    }
    void truncatedFiles() {
        QFETCH(QByteArray, file);
        QFETCH(bool, ok);
        QFETCH(QByteArray, badLine);
        const auto loaded = sample::readChek(file.toStdString());
        // Must come before the next check: badCountLine is dereferenced only once the load is
        // known to have failed.
        QCOMPARE(loaded.ok(), ok);
        if (!ok)
            QCOMPARE(bytes(*loaded.badCountLine), badLine);
    }

    void truncatedAfterPartTwoLeavesTheRestEmpty() {
        const auto loaded = sample::readChek("2\r\na\r\n\r\n2\r\nb\r\n\r\n");
        QVERIFY(loaded.ok());
        // The extra parentheses keep the commas inside the braces from being taken as separate
        // macro arguments.
        QCOMPARE(loaded.parts, (PartTexts{"a\r\n", "b\r\n", "", ""}));
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestChekFile)
#include "tst_chekfile.moc"
