// The update list reader: trimming, exact section lines, first section wins, fields from the end, "FAIL".

#include "TestSupport.h"
#include "update/ListFile.h"

#include <QTemporaryDir>
#include <QtTest>

// Each test writes a list into a fresh folder and reads it back through a TListFile built from its
// path.
class TestListFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void getKeyValue_data();
    void getKeyValue();
    void getFSection_data();
    void getFSection();
    void readsTheFileAnewForEachLookup();
    void unreadableListRaisesReadError();

private:
    QString writeList(const QByteArray &bytes);

    // There is no cleanup slot. The next init replaces the pointer, which deletes the previous
    // folder, and the last folder goes with the test object.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestListFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestListFile::writeList(const QByteArray &bytes)
{
    const QString path = m_dir->filePath(QStringLiteral("files.lst"));
    TestSupport::writeAll(path, bytes);
    return path;
}

void TestListFile::getKeyValue_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // The rows below check that section lines and keys must match exactly, that each line is
    // trimmed as a whole, and how fields are picked.
    QTest::newRow("plain") << QByteArray("[settings]\r\nRev|12\r\nModHosts|0\r\n[/settings]\r\n") << u"Rev"_qs
                           << u"12"_qs;
    // Blanks and tabs around the section line are trimmed before it is compared.
    QTest::newRow("opening line padded with blanks and tabs")
        << QByteArray("  [settings] \t\r\nRev|12\r\n[/settings]") << u"Rev"_qs << u"12"_qs;
    // Blanks inside the brackets are not trimmed, so "[ settings ]" is another section and the
    // lookup returns an empty string.
    QTest::newRow("blanks inside the brackets")
        << QByteArray("[ settings ]\nRev|12\n[/ settings ]") << u"Rev"_qs << QString();
    // Section names and keys compare case-sensitively, so neither of these rows finds "Rev".
    QTest::newRow("section name in another case")
        << QByteArray("[Settings]\nRev|12\n[/Settings]") << u"Rev"_qs << QString();
    QTest::newRow("key in another case")
        << QByteArray("[settings]\nrev|12\n[/settings]") << u"Rev"_qs << QString();
    // Fields are not trimmed one by one, so "Rev " is a different key from "Rev".
    QTest::newRow("blank after the key")
        << QByteArray("[settings]\nRev | 12\n[/settings]") << u"Rev"_qs << QString();
    // The empty field after "Rev|" is dropped. The one field left serves as both key and value, so
    // the lookup returns "Rev".
    QTest::newRow("single field is key and value")
        << QByteArray("[settings]\nRev|\n[/settings]") << u"Rev"_qs << u"Rev"_qs;
    // The key is the first field and the value is the last, so "12" in the middle is skipped.
    QTest::newRow("middle fields ignored")
        << QByteArray("[settings]\nRev|12|14\n[/settings]") << u"Rev"_qs << u"14"_qs;
    // Empty fields are dropped before picking: "||Rev|||12||" leaves just "Rev" and "12".
    QTest::newRow("empty fields dropped")
        << QByteArray("[settings]\n||Rev|||12||\n[/settings]") << u"Rev"_qs << u"12"_qs;
    // A line of only separators has no fields, so it is passed over and the following key is
    // found.
    QTest::newRow("line of separators matches nothing")
        << QByteArray("[settings]\n|||\nRev|3\n[/settings]") << u"Rev"_qs << u"3"_qs;
    QTest::newRow("first of two keys")
        << QByteArray("[settings]\nRev|1\nRev|2\n[/settings]") << u"Rev"_qs << u"1"_qs;
    // Only the first [settings] section is searched, so a key that appears only in a later one is
    // not found.
    QTest::newRow("second section never read")
        << QByteArray("[settings]\nModHosts|1\n[/settings]\n[settings]\nRev|9\n[/settings]\n") << u"Rev"_qs
        << QString();
    // The section ends at its closing line, and keys after it are not read.
    QTest::newRow("key after the closing line")
        << QByteArray("[settings]\n[/settings]\nRev|3\n") << u"Rev"_qs << QString();
    QTest::newRow("missing section") << QByteArray("[files_normal]\nRev|3\n[/files_normal]\n") << u"Rev"_qs
                                     << QString();
    // Text before the section is ignored, and empty or blank-only lines inside it are skipped.
    QTest::newRow("text before the first section and blank lines")
        << QByteArray("junk|Rev|1\n\n\r\n[settings]\n\n   \nRev|5\n[/settings]\n") << u"Rev"_qs << u"5"_qs;
    // Control characters such as \x01 and \x1f are trimmed from the ends of a line like blanks.
    QTest::newRow("control characters trimmed")
        << QByteArray("[settings]\n\x01Rev|12\x1f\t\r\n[/settings]") << u"Rev"_qs << u"12"_qs;
    // The UTF-8 no-break space is not trimmed, so it stays at the end of the value.
    QTest::newRow("no-break space is not trimmed")
        << QByteArray("[settings]\nRev|12\xc2\xa0\n[/settings]") << u"Rev"_qs << u"12\u00a0"_qs;
    // A section with no closing line runs to the end of the file, and a last line without a line
    // break is still read.
    QTest::newRow("section without closing line runs to the end")
        << QByteArray("[settings]\nModHosts|0\nRev|7") << u"Rev"_qs << u"7"_qs;
}

void TestListFile::getKeyValue()
{
    QFETCH(QByteArray, list);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const TListFile reader(writeList(list));
    QCOMPARE(reader.GetKeyValue(u"settings"_qs, key), expected);
}

void TestListFile::getFSection_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QStringList>("expected");

    // GetFSection returns this single "FAIL" string in place of an empty list.
    const QStringList fail{u"FAIL"_qs};
    // Lines come back whole, separators and all, trimmed only at their ends. Empty lines are
    // dropped.
    QTest::newRow("lines in order, trimmed, empty ones dropped")
        << QByteArray("[files_normal]\r\na\\b.txt|D1|1\r\n\r\n  c.txt|D2|2 \t\r\n[/files_normal]\r\n")
        << QStringList{u"a\\b.txt|D1|1"_qs, u"c.txt|D2|2"_qs};
    QTest::newRow("blanks next to separators stay")
        << QByteArray("[files_normal]\na | D | 1\n[/files_normal]") << QStringList{u"a | D | 1"_qs};
    QTest::newRow("opening followed by closing") << QByteArray("[files_normal]\n[/files_normal]\n") << fail;
    QTest::newRow("only empty lines") << QByteArray("[files_normal]\n \n\t\r\n\n[/files_normal]\n") << fail;
    QTest::newRow("missing section") << QByteArray("[settings]\nRev|1\n[/settings]\n") << fail;
    QTest::newRow("empty file") << QByteArray() << fail;
    // A section holding only the line "FAIL" gives the same result as a missing one, so callers
    // cannot tell the two apart.
    QTest::newRow("literal FAIL looks like a missing section")
        << QByteArray("[files_normal]\nFAIL\n[/files_normal]") << fail;
    QTest::newRow("first section wins")
        << QByteArray("[files_normal]\na|D|1\n[/files_normal]\n[files_normal]\nb|D|2\n[/files_normal]\n")
        << QStringList{u"a|D|1"_qs};
    // Only the exact closing line of the requested section ends it. Lines of other sections, and a
    // closing line in another case, are returned as data.
    QTest::newRow("other section lines are plain lines inside")
        << QByteArray("[files_normal]\n[self]\nx|D|1\n[/self]\n[/files_normal]\n")
        << QStringList{u"[self]"_qs, u"x|D|1"_qs, u"[/self]"_qs};
    QTest::newRow("closing line in another case does not close")
        << QByteArray("[files_normal]\na|D|1\n[/Files_normal]\nb|D|2\n[/files_normal]\n")
        << QStringList{u"a|D|1"_qs, u"[/Files_normal]"_qs, u"b|D|2"_qs};
    QTest::newRow("no closing line runs to the end")
        << QByteArray("[files_normal]\na|D|1\nb|D|2") << QStringList{u"a|D|1"_qs, u"b|D|2"_qs};
    QTest::newRow("UTF-8 list") << QByteArray(
                                       "[files_normal]\n\xd0\x9c\xd0\xb8\xd1\x80\\a|D|1\n[/files_normal]")
                                << QStringList{u"Мир\\a|D|1"_qs};
    // Both rows expect the same text. The reader takes UTF-8 and also reads bytes that are not
    // UTF-8 in a single-byte code page.
    QTest::newRow("code page list") << QByteArray("[files_normal]\n\xcc\xe8\xf0\\a|D|1\n[/files_normal]")
                                    << QStringList{u"Мир\\a|D|1"_qs};
}

void TestListFile::getFSection()
{
    QFETCH(QByteArray, list);
    QFETCH(QStringList, expected);
    const TListFile reader(writeList(list));
    QCOMPARE(reader.GetFSection(u"files_normal"_qs), expected);
}

// The reader keeps no cached copy. After the file is rewritten, the same reader returns the new
// value.
void TestListFile::readsTheFileAnewForEachLookup()
{
    const QString path = writeList("[settings]\nRev|1\n[/settings]\n");
    const TListFile reader(path);
    QCOMPARE(reader.GetKeyValue(u"settings"_qs, u"Rev"_qs), u"1"_qs);
    TestSupport::writeAll(path, "[settings]\nRev|2\n[/settings]\n");
    QCOMPARE(reader.GetKeyValue(u"settings"_qs, u"Rev"_qs), u"2"_qs);
}

void TestListFile::unreadableListRaisesReadError()
{
    // A missing file throws TListFile::ReadError from both lookups, rather than returning "FAIL"
    // or an empty string.
    const TListFile reader(m_dir->filePath(u"missing.lst"_qs));
    QVERIFY_THROWS_EXCEPTION(TListFile::ReadError, reader.GetFSection(u"files_normal"_qs));
    QVERIFY_THROWS_EXCEPTION(TListFile::ReadError, reader.GetKeyValue(u"settings"_qs, u"Rev"_qs));
}

QTEST_GUILESS_MAIN(TestListFile)
#include "tst_listfile.moc"
