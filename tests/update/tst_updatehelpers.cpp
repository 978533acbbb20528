// The update worker's helpers: the update size text, the path rules for list paths, the bzip2 decoder.

#include "Bzip2Compress.h"
#include "TestSupport.h"
#include "update/BytesToMegabytes.h"
#include "update/Bzip2Decoder.h"
#include "update/ClientPath.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

// Pure helpers are tested by table. Path resolution and decoding are tested against real folders,
// links and compressed data.
class TestUpdateHelpers : public QObject
{
    Q_OBJECT

private slots:
    void bytesToMegabytes_data();
    void bytesToMegabytes();
    void listPathParts_data();
    void listPathParts();
    void clientFilePathMatchesCaseBlind();
    void clientFilePathFollowsOnlyLinksThatStayInside();
    void bzip2Decoder_data();
    void bzip2Decoder();
};

void TestUpdateHelpers::bytesToMegabytes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");

    // The C locale gives a '.' decimal point. The German locale gives a decimal comma and would
    // group thousands.
    const QLocale c(QLocale::C);
    const QLocale german(QLocale::German, QLocale::Germany);
    QTest::newRow("nothing") << qint64(0) << c << u"0"_qs;
    // 1048576 + 524288 bytes is 1.5 MiB, printed with one decimal.
    QTest::newRow("1 MiB + 512 KiB") << qint64(1048576 + 524288) << c << u"1.5"_qs;
    // 262144 bytes is exactly 0.25 MiB. A halfway value rounds to the even digit, so 0.25 gives
    // 0.2, 0.75 gives 0.8 and 1.25 gives 1.2.
    QTest::newRow("0.25 to the even 0.2") << qint64(262144) << c << u"0.2"_qs;
    QTest::newRow("0.75 to the even 0.8") << qint64(786432) << c << u"0.8"_qs;
    QTest::newRow("1.25 to the even 1.2") << qint64(1310720) << c << u"1.2"_qs;
    // One byte below the halfway point rounds down to 0.2, and one byte above rounds up to 0.3.
    QTest::newRow("just under a half") << qint64(262143) << c << u"0.2"_qs;
    QTest::newRow("just over a half") << qint64(262145) << c << u"0.3"_qs;
    // 52428 bytes is about 0.04999 MiB. That rounds to 0.0, and a zero decimal is dropped, leaving
    // "0".
    QTest::newRow("under a twentieth is 0") << qint64(52428) << c << u"0"_qs;
    QTest::newRow("whole megabytes without decimals") << qint64(12) * 1048576 << c << u"12"_qs;
    // 1048000 / 1048576 is about 0.99945. That rounds to 1.0 and prints as "1" without a decimal.
    QTest::newRow("0.9995 rounds to 1") << qint64(1048000) << c << u"1"_qs;
    // 12897485 / 1048576 is about 12.3000002, printed as "12.3".
    QTest::newRow("12.3") << qint64(12897485) << c << u"12.3"_qs;
    // 10737418240 bytes is 10240 MiB, past the 32-bit range. The German locale would otherwise
    // group it as "10.240", and the expected text has no grouping.
    QTest::newRow("beyond 32 bits, no grouping") << qint64(10737418240) << german << u"10240"_qs;
    QTest::newRow("decimal comma") << qint64(1572864) << german << u"1,5"_qs;
}

void TestUpdateHelpers::bytesToMegabytes()
{
    QFETCH(qint64, bytes);
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);
    QCOMPARE(BytesToMegabytes(bytes, locale), expected);
}

void TestUpdateHelpers::listPathParts_data()
{
    QTest::addColumn<QString>("listPath");
    QTest::addColumn<QStringList>("expected"); // empty: refused

    // Both backslash and slash separate parts. Accepted paths come back as a list of parts.
    QTest::newRow("folders") << u"system\\v7.exe"_qs << QStringList{u"system"_qs, u"v7.exe"_qs};
    QTest::newRow("blanks and dots inside")
        << u"my data\\a.b c.txt"_qs << QStringList{u"my data"_qs, u"a.b c.txt"_qs};
    QTest::newRow("Cyrillic") << u"Музыка\\тема.ogg"_qs << QStringList{u"Музыка"_qs, u"тема.ogg"_qs};
    // Leading dots are allowed. Only parts that are exactly "." or ".." are refused, as the rows
    // below show.
    QTest::newRow("leading dots") << u"..data\\.hidden"_qs << QStringList{u"..data"_qs, u".hidden"_qs};
    QTest::newRow("slash separates too") << u"system/v7.exe"_qs << QStringList{u"system"_qs, u"v7.exe"_qs};
    // Device names are refused only as a whole name or with an extension. So "console", "com0" and
    // "nullify.txt" pass, while "NUL.txt" and "com1" do not.
    QTest::newRow("names that only start like devices")
        << u"console\\com0\\nullify.txt"_qs << QStringList{u"console"_qs, u"com0"_qs, u"nullify.txt"_qs};
    QTest::newRow("empty") << QString() << QStringList();
    // Every row from here is refused. The causes are parent or current parts, absolute, UNC and
    // drive paths, empty parts, any colon, control or DEL characters, parts ending in a dot or
    // blank, and device names.
    QTest::newRow("parent") << u"..\\evil.txt"_qs << QStringList();
    QTest::newRow("parent inside") << u"a\\..\\..\\evil.txt"_qs << QStringList();
    QTest::newRow("current") << u".\\evil.txt"_qs << QStringList();
    QTest::newRow("absolute") << u"\\evil.txt"_qs << QStringList();
    QTest::newRow("absolute with slash") << u"/etc/evil"_qs << QStringList();
    QTest::newRow("UNC") << u"\\\\server\\share\\evil.txt"_qs << QStringList();
    QTest::newRow("empty part") << u"a\\\\evil.txt"_qs << QStringList();
    QTest::newRow("trailing separator") << u"a\\"_qs << QStringList();
    QTest::newRow("drive letter") << u"C:\\evil.txt"_qs << QStringList();
    QTest::newRow("drive-relative") << u"c:evil.txt"_qs << QStringList();
    QTest::newRow("colon later on") << u"a\\b.txt:stream"_qs << QStringList();
    QTest::newRow("control character") << u"a\\ev\til.txt"_qs << QStringList();
    QTest::newRow("DEL character") << u"evil\u007f.txt"_qs << QStringList();
    QTest::newRow("part ending in a dot") << u"evil.\\a.txt"_qs << QStringList();
    QTest::newRow("part ending in a blank") << u"a\\evil.txt "_qs << QStringList();
    QTest::newRow("device name") << u"a\\NUL.txt"_qs << QStringList();
    QTest::newRow("numbered device name") << u"com1"_qs << QStringList();
}

void TestUpdateHelpers::listPathParts()
{
    QFETCH(QString, listPath);
    QFETCH(QStringList, expected);
    const std::optional<QStringList> parts = ListPathParts(listPath);
    // An empty expected list stands for a refusal, which must show as nullopt.
    QCOMPARE(parts.has_value(), !expected.isEmpty());
    if (parts)
        QCOMPARE(*parts, expected);
}

void TestUpdateHelpers::clientFilePathMatchesCaseBlind()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = QDir(dir.path()).canonicalPath();
    QVERIFY(QDir(root).mkpath(u"System/Textures"_qs));
    // "both" and "BOTH" exist together, so the test can check that an exact spelling beats a
    // case-blind match.
    QVERIFY(QDir(root).mkpath(u"both/x"_qs));
    QVERIFY(QDir(root).mkpath(u"BOTH/x"_qs));
    TestSupport::writeAll(root + u"/System/Option.ini"_qs, "x");

    // Existing entries are matched case-blind, and the result uses the spelling found on disk.
    QCOMPARE(ClientFilePath(root, u"system\\option.ini"_qs), root + u"/System/Option.ini"_qs);
    // Missing parts keep the spelling given, below the existing folder's spelling.
    QCOMPARE(ClientFilePath(root, u"SYSTEM\\textures\\New\\a.dds"_qs),
             root + u"/System/Textures/New/a.dds"_qs);
    // An exact match wins over another spelling.
    QCOMPARE(ClientFilePath(root, u"both\\x"_qs), root + u"/both/x"_qs);
    QCOMPARE(ClientFilePath(root, u"BOTH\\x"_qs), root + u"/BOTH/x"_qs);
    // A path the part rules refuse gives nullopt here too.
    QCOMPARE(ClientFilePath(root, u"..\\x"_qs), std::nullopt);
}

void TestUpdateHelpers::clientFilePathFollowsOnlyLinksThatStayInside()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString base = QDir(dir.path()).canonicalPath();
    // The client root and the "outside" folder are siblings under base, so links can point out of
    // the root.
    const QString root = base + u"/client"_qs;
    QVERIFY(QDir(base).mkpath(u"client/system"_qs));
    QVERIFY(QDir(base).mkpath(u"outside"_qs));
    TestSupport::writeAll(base + u"/outside/secret.txt"_qs, "secret");
    // A link pointing to a folder inside the root is followed. The result keeps the link's own
    // name, data, not its target's.
    QVERIFY(QFile::link(root + u"/system"_qs, root + u"/data"_qs));
    QVERIFY(QFile::link(base + u"/outside"_qs, root + u"/out"_qs));
    QVERIFY(QFile::link(base + u"/outside/secret.txt"_qs, root + u"/secret.txt"_qs));
    QVERIFY(QFile::link(base + u"/nowhere"_qs, root + u"/dangling"_qs));
    // A link out and back in still passes through a folder outside.
    QVERIFY(QFile::link(root + u"/system"_qs, base + u"/outside/back"_qs));

    QCOMPARE(ClientFilePath(root, u"data\\v7.exe"_qs), root + u"/data/v7.exe"_qs);
    QCOMPARE(ClientFilePath(root, u"out\\new.txt"_qs), std::nullopt);
    // This path ends back inside the root, but it passes through the outside folder on the way, so
    // it is refused.
    QCOMPARE(ClientFilePath(root, u"out\\back\\v7.exe"_qs), std::nullopt);
    QCOMPARE(ClientFilePath(root, u"secret.txt"_qs), std::nullopt);
    // A dangling link is refused, both as the last part and as a folder to pass through.
    QCOMPARE(ClientFilePath(root, u"dangling"_qs), std::nullopt);
    QCOMPARE(ClientFilePath(root, u"dangling\\a.txt"_qs), std::nullopt);
}

void TestUpdateHelpers::bzip2Decoder_data()
{
    QTest::addColumn<QByteArray>("packed");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QByteArray>("expected"); // what comes out before the end or the error

    // The numbered text compresses well, while the random noise hardly compresses at all.
    QByteArray text;
    for (int i = 0; i < 20000; ++i)
        text += QByteArray::number(i) + ' ';
    QByteArray noise(150000, Qt::Uninitialized);
    // A fixed seed gives the same noise on every run. 150000 / 4 = 37500 words fill the buffer
    // exactly.
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    const QByteArray packedText = TestSupport::Bzip2Compress(text);
    const QByteArray packedNoise = TestSupport::Bzip2Compress(noise);

    QTest::newRow("one stream") << packedText << true << text;
    QTest::newRow("incompressible") << packedNoise << true << noise;
    // Two streams back to back must decode into one output, the text followed by the noise.
    QTest::newRow("streams one after another") << packedText + packedNoise << true << text + noise;
    // With empty data the loop breaks before any decode. ok stays true, but no stream end is
    // reached, so whole is false.
    QTest::newRow("empty data") << QByteArray() << false << QByteArray();
    // The expected output is empty, so only the failure is checked for the truncated stream, not
    // what it produced first.
    QTest::newRow("truncated") << packedText.left(packedText.size() - 10) << false << QByteArray();
    QTest::newRow("garbage after the stream") << packedText + "<html>" << false << text;
    QTest::newRow("not bzip2") << QByteArray("<html>404 not found</html>") << false << QByteArray();
}

void TestUpdateHelpers::bzip2Decoder()
{
    QFETCH(QByteArray, packed);
    QFETCH(bool, whole);
    QFETCH(QByteArray, expected);

    // Small odd pieces in and out, so that every state change falls between calls.
    Bzip2Decoder decoder;
    QByteArray out;
    // 1000-byte output blocks and 4093-byte input pieces do not divide the data evenly, so block
    // borders fall at odd points.
    char block[1000];
    bool ok = true;
    bool blockFull = false;
    qsizetype offset = 0;
    while (ok) {
        // New input is given only after all earlier input is consumed and the last block was not
        // full. A full block may mean more output is waiting from the current input, so decode is
        // called again first.
        if (decoder.pendingInput() == 0 && !blockFull) {
            // When all data has been fed, the loop ends with ok still true.
            if (offset >= packed.size())
                break;
            const qsizetype piece = std::min<qsizetype>(4093, packed.size() - offset);
            decoder.setInput(packed.constData() + offset, piece);
            offset += piece;
        }
        qsizetype produced = 0;
        // decode returns false on an error, which ends the loop. Bytes produced in that call are
        // still appended.
        ok = decoder.decode(block, sizeof block, &produced);
        out.append(block, produced);
        blockFull = produced == sizeof block;
    }
    // A whole decode needs both no error and a reached stream end. Garbage after a stream or a
    // truncated one fails this check.
    QCOMPARE(ok && decoder.atStreamEnd(), whole);
    // Output is compared when the run is whole or when a failing row names the output expected
    // before the error.
    if (whole || !expected.isEmpty())
        QCOMPARE(out, expected);
}

QTEST_GUILESS_MAIN(TestUpdateHelpers)
#include "tst_updatehelpers.moc"
