// Text helpers of the list reader, worker, hosts merge and chat; the file digest; code pages.

#include "TestSupport.h"
#include "util/CodePage.h"
#include "util/FileDigest.h"
#include "util/TextHelpers.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

// Checks the text helpers against fixed cases in table-driven pairs: each `_data` slot adds
// columns and rows, and QtTest runs the matching slot once per row, reading the row with QFETCH.
// `HorspoolPos` counts positions from 1 and returns 0 for no match. Beyond its fixed rows, it is
// compared with `QString::indexOf` over every short text and pattern. `FileSha1Hex` is run on
// files written into a temporary directory. `DecodeUtf8OrCodePage` is paired with a code page
// encode/decode round trip of each expected text.
class TestTextHelpers : public QObject
{
    Q_OBJECT

private slots:
    void replaceAll_data();
    void replaceAll();
    void horspoolPos_data();
    void horspoolPos();
    void horspoolPosAgreesWithIndexOf();
    void splitFromEnd_data();
    void splitFromEnd();
    void textBetween_data();
    void textBetween();
    void fileSha1Hex_data();
    void fileSha1Hex();
    void fileSha1HexOfUnreadable();
    void decodeUtf8OrCodePage_data();
    void decodeUtf8OrCodePage();
};

void TestTextHelpers::replaceAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("expected");
    QTest::newRow("backslashes") << u"a\\b\\c"_qs << u"\\"_qs << u"/"_qs << u"a/b/c"_qs;
    // Searching resumes after each replaced match, so "aaa" gives "ba" rather than "bb".
    QTest::newRow("no overlap") << u"aaa"_qs << u"aa"_qs << u"b"_qs << u"ba"_qs;
    QTest::newRow("empty search") << u"abc"_qs << QString() << u"x"_qs << u"abc"_qs;
    // Text just inserted is not searched again, so a replacement that contains the search text
    // cannot make the result grow without end.
    QTest::newRow("inserted text not searched") << u"aXa"_qs << u"a"_qs << u"aa"_qs << u"aaXaa"_qs;
    QTest::newRow("deletion") << u"a--b--"_qs << u"--"_qs << QString() << u"ab"_qs;
    QTest::newRow("not found") << u"abc"_qs << u"d"_qs << u"x"_qs << u"abc"_qs;
    QTest::newRow("empty text") << QString() << u"a"_qs << u"b"_qs << QString();
}

void TestTextHelpers::replaceAll()
{
    QFETCH(QString, text);
    QFETCH(QString, search);
    QFETCH(QString, replacement);
    QFETCH(QString, expected);
    QCOMPARE(ReplaceAll(text, search, replacement), expected);
}

void TestTextHelpers::horspoolPos_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("expected");
    // Positions count from 1, so a match at the first character returns 1 and 0 is left free to
    // mean "not found".
    QTest::newRow("match at start") << 1 << u"127.0.0.1 host"_qs << u"127.0.0.1 "_qs << 1;
    QTest::newRow("pattern is text") << 1 << u"abc"_qs << u"abc"_qs << 1;
    QTest::newRow("text shorter") << 1 << u"ab"_qs << u"abc"_qs << 0;
    // An empty pattern gives 0, not a match at the start position.
    QTest::newRow("empty pattern") << 1 << u"abc"_qs << QString() << 0;
    QTest::newRow("empty text") << 1 << QString() << u"a"_qs << 0;
    QTest::newRow("not found") << 1 << u"abcabc"_qs << u"abd"_qs << 0;
    QTest::newRow("at the end") << 1 << u"xxxxabc"_qs << u"abc"_qs << 5;
    // U+0420 shares the low byte 0x20 with the blank that ends the pattern.
    QTest::newRow("cyrillic before blank") << 1 << u"ПРИВЕТ Р a "_qs << u"a "_qs << 10;
    // In "aР a ", the pair "aР" at position 1 equals "a " on low bytes alone, since Р and blank
    // both end in 0x20. Whole characters must be compared, so the answer is 4.
    QTest::newRow("low byte is no match") << 1 << u"aР a "_qs << u"a "_qs << 4;
    QTest::newRow("cyrillic pattern") << 1 << u"Привет мир"_qs << u"мир"_qs << 8;
    // The skip for 'a' must come from its last place before the final character.
    QTest::newRow("last occurrence skip") << 1 << u"xaab"_qs << u"aab"_qs << 2;
    // In "aaaaab" the only match is "aab" at 4. A shift that skipped too far after the early
    // mismatches would miss it.
    QTest::newRow("repeated prefix") << 1 << u"aaaaab"_qs << u"aab"_qs << 4;
    // The start is also counted from 1. Starting at 2 passes the match at 1 and finds the next one
    // at 4.
    QTest::newRow("start past first") << 2 << u"ab ab ab"_qs << u"ab"_qs << 4;
    QTest::newRow("start on last") << 7 << u"ab ab ab"_qs << u"ab"_qs << 7;
    // From 8 only one character of "ab ab ab" is left, which is shorter than the pattern, so the
    // result is 0.
    QTest::newRow("start past last") << 8 << u"ab ab ab"_qs << u"ab"_qs << 0;
}

void TestTextHelpers::horspoolPos()
{
    QFETCH(int, start);
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(int, expected);
    QCOMPARE(HorspoolPos(start, text, pattern), expected);
}

// Every text up to 6 characters and pattern up to 3 over an alphabet whose members pair up by
// low byte ('a' with U+0461, blank with U+0420), from every start position.
void TestTextHelpers::horspoolPosAgreesWithIndexOf()
{
    // Four characters in two pairs, each pair sharing a low byte.
    const QString alphabet = QStringLiteral("a\u0461 \u0420");
    // Builds every string over the alphabet of length 0 to maxLength, breadth first. For 6 that is
    // 1+4+16+64+256+1024+4096 = 5461 texts.
    const auto all = [&](int maxLength) {
        QStringList texts{QString()};
        // An index loop is used because the list grows while it is walked. Entries already at full
        // length are skipped, which is what ends the loop.
        for (qsizetype from = 0; from < texts.size(); ++from) {
            if (texts[from].size() == maxLength)
                continue;
            for (const QChar c : alphabet)
                texts.append(texts[from] + c);
        }
        return texts;
    };
    // `mid(1)` drops the empty string, leaving the 84 patterns of length 1 to 3.
    const QStringList patterns = all(3).mid(1);
    for (const QString &text : all(6)) {
        for (const QString &pattern : patterns) {
            // Starts run to `size+1`, so a start just past the last character is also checked.
            for (int start = 1; start <= text.size() + 1; ++start) {
                // `indexOf` counts from 0 and gives -1 on a miss. Adding 1 maps this to
                // HorspoolPos's numbering, with -1 becoming 0.
                const int expected = static_cast<int>(text.indexOf(pattern, start - 1)) + 1;
                // `QFAIL` with a built message reports the start, text and pattern of the first
                // case that disagrees.
                if (HorspoolPos(start, text, pattern) != expected)
                    QFAIL(qPrintable(QStringLiteral("start %1, text \"%2\", pattern \"%3\": expected %4")
                                         .arg(start)
                                         .arg(text, pattern)
                                         .arg(expected)));
            }
        }
    }
}

void TestTextHelpers::splitFromEnd_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("delimiters");
    QTest::addColumn<QStringList>("expected");
    // Pieces come back last first: "path|digest|size" gives size, digest, path.
    QTest::newRow("list line") << u"path|digest|size"_qs << u"|"_qs
                               << QStringList{u"size"_qs, u"digest"_qs, u"path"_qs};
    QTest::newRow("outer delimiters") << u"|x|"_qs << u"|"_qs << QStringList{u"x"_qs};
    // The empty piece between two adjacent delimiters is not returned.
    QTest::newRow("empty piece dropped") << u"a|b||c"_qs << u"|"_qs << QStringList{u"c"_qs, u"b"_qs, u"a"_qs};
    QTest::newRow("no delimiter") << u"abc"_qs << u"|"_qs << QStringList{u"abc"_qs};
    QTest::newRow("empty") << QString() << u"|"_qs << QStringList();
    QTest::newRow("only delimiters") << u"|||"_qs << u"|"_qs << QStringList();
    // The delimiter argument is a set of characters, and any one of them splits.
    QTest::newRow("several delimiters") << u"a;b|c"_qs << u"|;"_qs << QStringList{u"c"_qs, u"b"_qs, u"a"_qs};
    QTest::newRow("blanks kept") << u" a | b "_qs << u"|"_qs << QStringList{u" b "_qs, u" a "_qs};
}

void TestTextHelpers::splitFromEnd()
{
    QFETCH(QString, text);
    QFETCH(QString, delimiters);
    QFETCH(QStringList, expected);
    QCOMPARE(SplitFromEnd(text, delimiters), expected);
}

void TestTextHelpers::textBetween_data()
{
    QTest::addColumn<QString>("startMarker");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("endMarker");
    QTest::addColumn<QString>("expected");
    const QString s = u"<nick>"_qs;
    const QString e = u"</nick>"_qs;
    // Only the first start marker and the first end marker after it are used, so the second nick
    // is ignored.
    QTest::newRow("first pair") << s << u"x<nick>Олег</nick><nick>Ян</nick>"_qs << e << u"Олег"_qs;
    QTest::newRow("end before start") << s << u"</nick>Олег<nick>"_qs << e << QString();
    // An end marker that comes before the start marker is passed over. The end is looked for only
    // after the start.
    QTest::newRow("end only before, then after") << s << u"</nick>a<nick>b</nick>"_qs << e << u"b"_qs;
    QTest::newRow("start at very end") << s << u"abc<nick>"_qs << e << QString();
    QTest::newRow("no start") << s << u"abc</nick>"_qs << e << QString();
    QTest::newRow("adjacent markers") << s << u"<nick></nick>"_qs << e << QString();
    // With the same marker for both ends, the search for the end begins after the opening quote,
    // which gives "hi".
    QTest::newRow("same marker") << u"'"_qs << u"say 'hi' now"_qs << u"'"_qs << u"hi"_qs;
    QTest::newRow("empty start marker") << QString() << u"a</nick>"_qs << e << QString();
    QTest::newRow("empty end marker") << s << u"<nick>a"_qs << QString() << QString();
    QTest::newRow("empty text") << s << QString() << e << QString();
}

void TestTextHelpers::textBetween()
{
    QFETCH(QString, startMarker);
    QFETCH(QString, text);
    QFETCH(QString, endMarker);
    QFETCH(QString, expected);
    QCOMPARE(TextBetween(startMarker, text, endMarker), expected);
}

void TestTextHelpers::fileSha1Hex_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QByteArray() << u"DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"_qs;
    QTest::newRow("abc") << QByteArray("abc") << u"A9993E364706816ABA3E25717850C26C9CD0D89D"_qs;

    // Several read chunks and a ragged tail.
    QByteArray large(3 * 1024 * 1024 + 7, Qt::Uninitialized);
    // A fixed linear congruential sequence, keeping the high byte of each step, makes the content
    // the same on every run. The expected digest is computed from the same bytes with
    // QCryptographicHash, in uppercase hex.
    quint32 x = 12345;
    for (char &b : large) {
        x = x * 1103515245u + 12345u;
        b = static_cast<char>(x >> 24);
    }
    QTest::newRow("large")
        << large
        << QString::fromLatin1(QCryptographicHash::hash(large, QCryptographicHash::Sha1).toHex().toUpper());
}

void TestTextHelpers::fileSha1Hex()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"file.bin"_qs);
    TestSupport::writeAll(path, content);
    // The result is an optional, so a nullopt where a digest is expected fails the comparison.
    QCOMPARE(FileSha1Hex(path), std::optional<QString>(expected));
}

void TestTextHelpers::fileSha1HexOfUnreadable()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(FileSha1Hex(dir.filePath(u"missing.bin"_qs)), std::nullopt);
    // A directory path gives nullopt, the same as a missing file.
    QCOMPARE(FileSha1Hex(dir.path()), std::nullopt);
}

void TestTextHelpers::decodeUtf8OrCodePage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ascii") << QByteArray("System\\v7.exe|A1|10") << u"System\\v7.exe|A1|10"_qs;
    QTest::newRow("utf-8") << QByteArray("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82") << u"Привет"_qs;
    // These bytes are not valid UTF-8, so they are decoded with the code page instead.
    QTest::newRow("code page") << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2") << u"Привет"_qs;
    // A multi-byte sequence cut off at the end is not valid UTF-8.
    QTest::newRow("cut utf-8") << QByteArray("ab\xD0") << u"abР"_qs;
}

void TestTextHelpers::decodeUtf8OrCodePage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(DecodeUtf8OrCodePage(bytes), expected);
    // Encoding each expected text to the code page and decoding it again must give back the same
    // text.
    QCOMPARE(DecodeCodePage(EncodeCodePage(expected)), expected);
}

// Runs the slots without creating an application object.
QTEST_APPLESS_MAIN(TestTextHelpers)
#include "tst_texthelpers.moc"
