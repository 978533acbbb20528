// The hosts merge over real files: which lines are commented out, which entries are appended, the
// exact bytes written, and that a file with nothing to add is never touched.

#include "TestSupport.h"
#include "platform/Platform.h"
#include "update/HostsMerge.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using TestSupport::readAll;
using TestSupport::writeAll;

namespace {

// Expected outputs are built from these exact marker lines, CRLF included, so the merge is checked
// byte for byte against them.
const QByteArray Start = "#-------- Added by Kestrel --------\r\n";
const QByteArray End = "#-----------------\r\n";

QByteArray block(const QByteArray &entries)
{
    return Start + entries + End;
}

// Every test hosts file gets this fixed, distant modification time. An Unchanged merge is then
// proven by the time staying exactly this value, not just near the current time.
const QDateTime OldTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);

} // namespace

class TestHostsMerge : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void merge_data();
    void merge();
    void keepsPermissionsAndLeavesNoTemporaryFile();
    void unusableFile_data();
    void unusableFile();

private:
    // A hosts file with these bytes, named through the platform seam as the worker finds it.
    QString hostsFile(const QByteArray &bytes) const;

    // Each test gets a fresh folder. It is made in init and deleted in cleanup, so every data row
    // starts with an empty folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestHostsMerge::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestHostsMerge::cleanup()
{
    // Clearing the variable stops a path set for one row from leaking into the next row or into
    // another test function.
    qunsetenv("KESTREL_HOSTS_FILE");
    // Resetting deletes the folder together with every file a row wrote into it.
    m_dir.reset();
}

QString TestHostsMerge::hostsFile(const QByteArray &bytes) const
{
    const QString path = m_dir->filePath(u"hosts"_qs);
    writeAll(path, bytes);
    QFile file(path);
    // The file must be opened for writing before setFileTime works. If this fails, the run aborts,
    // because every Unchanged check would otherwise compare against the wrong time.
    if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(OldTime, QFileDevice::FileModificationTime))
        qFatal("cannot date %s", qPrintable(path));
    // Points the platform lookup at the temporary file. Returning Platform::hostsFilePath()
    // instead of path lets merge() confirm the override is honoured.
    qputenv("KESTREL_HOSTS_FILE", QFile::encodeName(path));
    return Platform::hostsFilePath();
}

void TestHostsMerge::merge_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QByteArray>("after"); // null: nothing to add, the file is left as it was
    QTest::addColumn<bool>("stable");      // merging the same entries again adds nothing

    // Each entry is "address|hostname". The expected output shows it written back as the address,
    // a tab and the host.
    const QStringList game{u"10.0.0.5|game.example"_qs};
    const QByteArray local = "127.0.0.1\tlocalhost\r\n";

    QTest::newRow("new host appended in a new block")
        << local << game << local + block("10.0.0.5\tgame.example\r\n") << true;
    // A line that already gives the host this address means there is nothing to add. The null
    // result means the file must keep its bytes and its old time.
    QTest::newRow("same address after a tab")
        << "10.0.0.5\tgame.example\r\n" + local << game << QByteArray() << true;
    QTest::newRow("same address after a blank, LF ends")
        << QByteArray("127.0.0.1 localhost\n10.0.0.5 game.example # ours\n") << game << QByteArray() << true;
    // A line mapping the host to another address is disabled by putting '#' in front of it. The
    // new entry then goes into a fresh block.
    QTest::newRow("another address commented out")
        << local + "10.0.0.9\tgame.example\r\n"
        << game << local + "#10.0.0.9\tgame.example\r\n" + block("10.0.0.5\tgame.example\r\n") << true;
    // Lines starting with '#' are kept as they are, even when they name the host and address.
    // Neither counts as present, so the entry is still appended.
    QTest::newRow("number sign lines never examined")
        << QByteArray("#10.0.0.9 game.example\r\n# 10.0.0.5 game.example\r\n") << game
        << "#10.0.0.9 game.example\r\n# 10.0.0.5 game.example\r\n" + block("10.0.0.5\tgame.example\r\n")
        << true;
    QTest::newRow("sub-domain mentions the host")
        << QByteArray("10.0.0.9\twww.game.example\r\n") << game
        << "#10.0.0.9\twww.game.example\r\n" + block("10.0.0.5\tgame.example\r\n") << true;
    QTest::newRow("address ending a longer one counts as the same")
        << QByteArray("110.0.0.5 game.example\r\n") << game << QByteArray() << true;
    QTest::newRow("longer address is another")
        << QByteArray("10.0.0.50\tgame.example\r\n") << game
        << "#10.0.0.50\tgame.example\r\n" + block("10.0.0.5\tgame.example\r\n") << true;
    // Hosts are compared case-sensitively. "Game.Example" is neither matched nor commented out,
    // and the lower-case entry is appended.
    QTest::newRow("host matched case-sensitively")
        << QByteArray("10.0.0.9 Game.Example\r\n") << game
        << "10.0.0.9 Game.Example\r\n" + block("10.0.0.5\tgame.example\r\n") << true;
    // A rewrite trims blanks and control characters from each line, keeps empty lines and ends
    // every line with CRLF. The expected bytes also show a lone CR ending a line: "\r   \r\n"
    // leaves one empty line, and the unterminated "\x01x" becomes "x\r\n".
    QTest::newRow("blanks trimmed, empty lines kept, no break at the end")
        << QByteArray("  127.0.0.1 localhost \t\n\n\t::1 localhost\r   \r\n\x01x") << game
        << "127.0.0.1 localhost\r\n\r\n::1 localhost\r\n\r\nx\r\n" + block("10.0.0.5\tgame.example\r\n")
        << true;
    QTest::newRow("last active line decides")
        << QByteArray("10.0.0.5 game.example\r\n10.0.0.9 game.example\r\n") << game
        << "10.0.0.5 game.example\r\n#10.0.0.9 game.example\r\n" + block("10.0.0.5\tgame.example\r\n")
        << true;
    QTest::newRow("comment marks dropped when nothing is added")
        << QByteArray("10.0.0.9 game.example\r\n10.0.0.5 game.example\r\n") << game << QByteArray() << true;
    // Starting from an empty file, both entries go into one block. stable is false, so merge()
    // does not check a second run, since the host's last line can match only one of the two
    // addresses.
    QTest::newRow("two entries for one host both appended")
        << QByteArray() << QStringList{u"10.0.0.5|game.example"_qs, u"10.0.0.6|game.example"_qs}
        << block("10.0.0.5\tgame.example\r\n10.0.0.6\tgame.example\r\n") << false;
    QTest::newRow("short entries skipped, extra leading fields ignored")
        << local << QStringList{u"FAIL"_qs, u"game.example"_qs, u"x|10.0.0.5|game.example"_qs}
        << local + block("10.0.0.5\tgame.example\r\n") << true;
    // "FAIL" is the single entry TListFile::GetFSection gives for a missing section. Merging it
    // adds nothing, so the file is left untouched.
    QTest::newRow("missing section") << local << QStringList{u"FAIL"_qs} << QByteArray() << true;
    QTest::newRow("earlier block with another address")
        << local + block("10.0.0.4\tgame.example\r\n") + "10.0.0.7\tlogin.example\r\n"
        << QStringList{u"10.0.0.5|game.example"_qs, u"10.0.0.7|login.example"_qs}
        << local + Start + "#10.0.0.4\tgame.example\r\n" + End + "10.0.0.7\tlogin.example\r\n" +
               block("10.0.0.5\tgame.example\r\n")
        << true;
    // "Сервер" in windows-1251: read and written back byte for byte.
    QTest::newRow("code page kept") << QByteArray("# \xD1\xE5\xF0\xE2\xE5\xF0\r\n")
                                    << QStringList{u"10.0.0.5|сервер.example"_qs}
                                    << "# \xD1\xE5\xF0\xE2\xE5\xF0\r\n" +
                                           block("10.0.0.5\t\xF1\xE5\xF0\xE2\xE5\xF0.example\r\n")
                                    << true;
}

void TestHostsMerge::merge()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, entries);
    QFETCH(QByteArray, after);
    QFETCH(bool, stable);

    const QString path = hostsFile(before);
    // Confirms that the path from the environment variable reached Platform::hostsFilePath.
    QCOMPARE(path, m_dir->filePath(u"hosts"_qs));

    if (after.isNull()) {
        QCOMPARE(MergeHostsFile(path, entries), HostsFileResult::Unchanged);
        QCOMPARE(readAll(path), before);
        // The time is converted to UTC because OldTime is in UTC, so the comparison does not
        // depend on the machine's time zone.
        QCOMPARE(QFileInfo(path).lastModified().toUTC(), OldTime);
        return;
    }
    QCOMPARE(MergeHostsFile(path, entries), HostsFileResult::Changed);
    QCOMPARE(readAll(path), after);
    // A second merge on the written file must find every entry present. This proves the appended
    // block is read back as matching.
    if (stable) {
        QCOMPARE(MergeHostsFile(path, entries), HostsFileResult::Unchanged);
        QCOMPARE(readAll(path), after);
    }
}

void TestHostsMerge::keepsPermissionsAndLeavesNoTemporaryFile()
{
    const QString path = hostsFile("127.0.0.1 localhost\r\n");
    const QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(path, permissions));
    QCOMPARE(MergeHostsFile(path, {u"10.0.0.5|game.example"_qs}), HostsFileResult::Changed);
    // The User flags reflect the running user's own access rather than the file's mode, so they
    // are masked out and only the owner, group and other bits are compared.
    QCOMPARE(QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             permissions);
    // The only entry left is the hosts file, hidden files included. Any temporary file used for
    // the write has been renamed or removed.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"hosts"_qs});
}

void TestHostsMerge::unusableFile_data()
{
    QTest::addColumn<QString>("path"); // "<dir>" stands for the temporary folder
    QTest::addColumn<int>("expected");
    // The paths are a file that does not exist, a folder, and a path whose parent is a plain file.
    // Each must fail at the read.
    QTest::newRow("missing") << u"<dir>/hosts"_qs << int(HostsFileResult::ReadFailed);
    QTest::newRow("a folder") << u"<dir>/folder"_qs << int(HostsFileResult::ReadFailed);
    QTest::newRow("its folder is a file") << u"<dir>/file/hosts"_qs << int(HostsFileResult::ReadFailed);
    // Readable, but nothing can be created beside it, whoever runs the test.
    QTest::newRow("readable in a folder that takes no files")
        << u"/proc/version"_qs << int(HostsFileResult::WriteFailed);
}

void TestHostsMerge::unusableFile()
{
    QFETCH(QString, path);
    QFETCH(int, expected);
    // Skips rather than fails when /proc/version cannot be read on this system.
    if (path.startsWith(u"/proc/") && !QFileInfo(path).isReadable())
        QSKIP("no readable /proc here");
    path.replace(u"<dir>"_qs, m_dir->path());
    // The folder and the plain file are created for every row, so the listing check below is the
    // same for all rows.
    QVERIFY(QDir().mkpath(m_dir->filePath(u"folder"_qs)));
    writeAll(m_dir->filePath(u"file"_qs), "a file");

    QCOMPARE(int(MergeHostsFile(path, {u"10.0.0.5|game.example"_qs})), expected);
    // After a failed merge the folder holds exactly these two entries. No hosts file and no
    // temporary file may appear, and the /proc row writes nothing here.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{u"file"_qs, u"folder"_qs}));
    // The plain file still holds its bytes, so the row using it as a parent wrote nothing through
    // it.
    QCOMPARE(readAll(m_dir->filePath(u"file"_qs)), QByteArray("a file"));
}

QTEST_GUILESS_MAIN(TestHostsMerge)
#include "tst_hostsmerge.moc"
