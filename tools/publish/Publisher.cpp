/*
 * Turns a client folder into an update source in one pass of run(): it gathers and checks every
 * client file and the optional launcher build, reads the hosts file and the critical patterns, and
 * stops before writing anything if any of these raised an error. Files whose size, modification
 * time and ".bz2" size still match the previous manifest are reused; the rest are hashed and
 * compressed in parallel, and each task changes only its own Item. The update list is built from
 * the sorted items and written only when no file failed. After that, stale ".bz2" files from
 * earlier publishes are deleted and the manifest is saved. m_errors collects problems from every
 * step, and the counters feed the summary.
 */
#include "Publisher.h"

#include "Bzip2Compress.h"
#include "ClientPathCheck.h"
#include "util/FileDigest.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QSaveFile>
#include <QSet>
#include <QtConcurrent>
#include <algorithm>
#include <limits>

namespace {

// Written beside the ".bz2" files in the output folder.
const QString ListName = QStringLiteral("files.lst.bz2");

// Frames lines as one list section with CRLF endings: for name "hosts" and lines {"x", "y"} the
// text is "[hosts]\r\nx\r\ny\r\n[/hosts]\r\n". An empty list still yields the opening and closing
// tags.
QString sectionText(const QString &name, const QStringList &lines)
{
    QString text = u'[' + name + u"]\r\n"_qs;
    for (const QString &line : lines)
        text += line + u"\r\n"_qs;
    return text + u"[/"_qs + name + u"]\r\n"_qs;
}

// One list entry with fields split by "|", which is why host lines holding "|" are refused;
// "Data\A.pak", its digest and 1234 give "Data\A.pak|digest|1234".
QString fileLine(const QString &path, const QString &sha1, qint64 bz2Size)
{
    return path + u'|' + sha1 + u'|' + QString::number(bz2Size);
}

} // namespace

Publisher::Publisher(PublishOptions options) : m_options(std::move(options)) {}

// Maps an output path to its ".bz2" under the output folder, so "System/a.dll" becomes
// outDir/System/a.dll.bz2.
QString Publisher::outFile(const QString &outPath) const
{
    return QDir(m_options.outDir).filePath(outPath + u".bz2"_qs);
}

bool Publisher::run()
{
    const QFileInfo client(m_options.clientDir);
    if (!client.isDir()) {
        m_errors << QStringLiteral("%1 is not a folder").arg(m_options.clientDir);
        return false;
    }
    // Canonical paths resolve links and "..", so the containment test below compares real
    // locations.
    const QString clientPath = client.canonicalFilePath();
    const QFileInfo out(m_options.outDir);
    // An output folder that does not exist yet has no canonical path, so its cleaned absolute path
    // stands in for the comparison.
    const QString outPath = out.exists() ? out.canonicalFilePath() : QDir::cleanPath(out.absoluteFilePath());
    // The "/" suffix keeps a sibling with a common prefix apart: with client "/g", output "/g/pub"
    // is refused but "/g2" is accepted.
    if (outPath == clientPath || outPath.startsWith(clientPath + u'/')) {
        m_errors << QStringLiteral("the output folder must lie outside the client folder");
        return false;
    }
    if (!QDir().mkpath(m_options.outDir)) {
        m_errors << QStringLiteral("cannot create %1").arg(m_options.outDir);
        return false;
    }

    // All three readers run before the error check, so a single run reports every bad path, host
    // line and pattern together.
    QList<Item> items = collectItems(clientPath);
    const QStringList hosts = hostLines();
    const QList<QRegularExpression> critical = criticalMatchers();
    if (!m_errors.isEmpty())
        return false;

    const PublishManifest previous = PublishManifest::load(m_options.outDir);
    // Reused items take their digest and ".bz2" size from the manifest and are skipped by the
    // tasks below.
    markReusable(items, previous);
    // One file per task on the global pool, which has a thread per core.
    QtConcurrent::blockingMap(items, [this](Item &item) {
        if (!item.reused)
            publishItem(item);
    });

    // Starts from the previous entries, so a failed item keeps its old entry, and entries for
    // files gone from the client survive until removeUnlisted drops them.
    PublishManifest current = previous;
    for (const Item &item : std::as_const(items)) {
        if (!item.error.isEmpty()) {
            m_errors << item.error;
            continue;
        }
        current.entries.insert(item.outPath, {item.size, item.modifiedMs, item.sha1, item.bz2Size});
        // Increments whichever counter the conditional picks; on success every item lands in
        // exactly one, so compressed plus reused equals fileCount.
        ++(item.reused ? m_reusedCount : m_compressedCount);
    }
    if (!m_errors.isEmpty()) {
        // Files that were rewritten must not be taken for their old selves next time.
        if (const QString problem = current.save(m_options.outDir); !problem.isEmpty())
            m_errors << problem;
        return false;
    }

    // The list goes out before anything is deleted: every ".bz2" it names already exists, and
    // stale files are removed only once the new list no longer refers to them.
    if (const QString problem = writeList(listText(items, hosts, critical)); !problem.isEmpty()) {
        m_errors << problem;
        return false;
    }

    removeUnlisted(items, current);
    // Saved last, after removeUnlisted pruned the entries, so the manifest matches the folder as
    // it now stands.
    if (const QString problem = current.save(m_options.outDir); !problem.isEmpty()) {
        m_errors << problem;
        return false;
    }
    return true;
}

// Reuse needs a manifest entry with the same size and modification time, plus a ".bz2" on disk of
// the recorded size. If that ".bz2" was deleted or truncated, the file is compressed again even
// though the source did not change. A reused digest is not recomputed.
void Publisher::markReusable(QList<Item> &items, const PublishManifest &previous) const
{
    for (Item &item : items) {
        const auto known = previous.entries.constFind(item.outPath);
        const QFileInfo bz2(outFile(item.outPath));
        if (known != previous.entries.constEnd() && known->size == item.size &&
            known->modifiedMs == item.modifiedMs && bz2.isFile() && bz2.size() == known->bz2Size) {
            item.sha1 = known->sha1;
            item.bz2Size = known->bz2Size;
            item.reused = true;
        }
    }
}

// Works from the manifest keys, not a folder scan, and drops each unlisted entry even when its
// file was already gone; m_removedCount counts only files actually deleted.
void Publisher::removeUnlisted(const QList<Item> &items, PublishManifest &manifest)
{
    // Only what an earlier publish wrote is removed; anything else in the folder stays.
    QSet<QString> listed;
    for (const Item &item : items)
        listed.insert(item.outPath);
    const QStringList known = manifest.entries.keys();
    for (const QString &outPath : known) {
        if (listed.contains(outPath))
            continue;
        manifest.entries.remove(outPath);
        if (QFile::remove(outFile(outPath)))
            ++m_removedCount;
        // Folders left empty go too, but never the output folder itself.
        QString folder = QFileInfo(outPath).path();
        // QDir::rmdir removes only empty folders, and the path is relative to the output folder:
        // for "a/b/c.dat" it tries "a/b", then "a", and stops at "." or at the first folder still
        // in use.
        while (folder != QLatin1String(".") && QDir(m_options.outDir).rmdir(folder))
            folder = QFileInfo(folder).path();
    }
}

// Records the file's current size and modification time, which markReusable compares with the
// manifest.
Publisher::Item Publisher::itemFor(const QFileInfo &info, const QString &outPath, bool self)
{
    Item item;
    item.source = info.absoluteFilePath();
    item.outPath = outPath;
    item.self = self;
    item.size = info.size();
    item.modifiedMs = info.lastModified().toMSecsSinceEpoch();
    return item;
}

QList<Publisher::Item> Publisher::collectItems(const QString &clientPath)
{
    QList<Item> items;
    QHash<QString, QString> byFoldedPath;
    const QDir client(clientPath);
    // Hidden files are collected too; only files produce items, never the folders themselves.
    QDirIterator it(clientPath, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Relative paths with "/" separators, the same form as the manifest keys.
        const QString path = client.relativeFilePath(it.next());
        if (const QString problem = ClientPathProblem(path); !problem.isEmpty()) {
            m_errors << QStringLiteral("\"%1\" cannot be published: %2").arg(path, problem);
            continue;
        }
        // Case folding makes "Data/A.pak" and "data/a.PAK" collide; the path met first keeps its
        // place and the second is reported.
        const QString folded = path.toCaseFolded();
        if (const auto other = byFoldedPath.constFind(folded); other != byFoldedPath.constEnd()) {
            m_errors << QStringLiteral("\"%1\" and \"%2\" differ only in letter case; on the players' "
                                       "case-blind folders they are one file")
                            .arg(*other, path);
            continue;
        }
        byFoldedPath.insert(folded, path);
        const QFileInfo info = it.fileInfo();
        items.append(itemFor(info, path, false));
    }

    // The launcher build goes to the top of the output under its bare file name, so it must pass
    // the same path check and must not collide with any client file.
    if (!m_options.selfFile.isEmpty()) {
        const QFileInfo info(m_options.selfFile);
        const QString name = info.fileName();
        if (!info.isFile()) {
            m_errors << QStringLiteral("the launcher build %1 is not a file").arg(m_options.selfFile);
        } else if (const QString problem = ClientPathProblem(name); !problem.isEmpty()) {
            m_errors
                << QStringLiteral("the launcher build \"%1\" cannot be published: %2").arg(name, problem);
        } else if (byFoldedPath.contains(name.toCaseFolded())) {
            m_errors << QStringLiteral("the client folder holds \"%1\" as well; the launcher build is "
                                       "published through --self only")
                            .arg(byFoldedPath.value(name.toCaseFolded()));
        } else {
            items.append(itemFor(info, name, true));
        }
    }
    // Sorting by outPath makes the list order independent of directory iteration order; the
    // comparison is by UTF-16 code units, so upper case sorts before lower case.
    std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) { return a.outPath < b.outPath; });
    // Counts the launcher build too, and is set even when errors were found.
    m_fileCount = static_cast<int>(items.size());
    return items;
}

QStringList Publisher::hostLines()
{
    QStringList lines;
    if (m_options.hostsFile.isEmpty())
        return lines;
    QFile file(m_options.hostsFile);
    if (!file.open(QIODevice::ReadOnly)) {
        m_errors << QStringLiteral("cannot read %1: %2").arg(m_options.hostsFile, file.errorString());
        return lines;
    }
    // The hosts file's own form: an address, one or more names, "#" starts a comment.
    const QStringList text = QString::fromUtf8(file.readAll()).split(u'\n');
    // For each line, a trailing "# ..." is dropped and runs of blanks collapse, so "A n1 n2"
    // yields "A|n1" and "A|n2"; blank and comment-only lines are skipped.
    for (qsizetype number = 0; number < text.size(); ++number) {
        const QStringList fields =
            text[number].section(u'#', 0, 0).simplified().split(u' ', Qt::SkipEmptyParts);
        if (fields.isEmpty())
            continue;
        // Line numbers in messages count from 1.
        const QString where = QStringLiteral("%1 line %2").arg(m_options.hostsFile).arg(number + 1);
        // Needs at least an address and one name, an address QHostAddress can parse, and no "|",
        // which would split a list field.
        if (fields.size() < 2 || QHostAddress(fields[0]).isNull() || fields.join(u' ').contains(u'|')) {
            m_errors
                << QStringLiteral("%1: expected \"address host\", got \"%2\"").arg(where, fields.join(u' '));
            continue;
        }
        for (qsizetype i = 1; i < fields.size(); ++i)
            lines << fields[0] + u'|' + fields[i];
    }
    return lines;
}

QList<QRegularExpression> Publisher::criticalMatchers()
{
    QList<QRegularExpression> matchers;
    for (const QString &pattern : std::as_const(m_options.criticalPatterns)) {
        const QRegularExpression matcher(QRegularExpression::wildcardToRegularExpression(pattern),
                                         QRegularExpression::CaseInsensitiveOption);
        if (!matcher.isValid())
            m_errors << QStringLiteral("--critical \"%1\" is not a valid pattern").arg(pattern);
        // Even an invalid matcher is appended, keeping the list index-aligned with
        // m_options.criticalPatterns for listText's warnings; run stops on the error before
        // listText is reached.
        matchers << matcher;
    }
    return matchers;
}

void Publisher::publishItem(Item &item) const
{
    const std::optional<QString> sha1 = FileSha1Hex(item.source);
    QFile source(item.source);
    if (!sha1 || !source.open(QIODevice::ReadOnly)) {
        item.error = QStringLiteral("cannot read %1").arg(item.source);
        return;
    }
    const QString target = outFile(item.outPath);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // cancelled write leaves any earlier ".bz2" in place.
    QSaveFile file(target);
    if (!QDir().mkpath(QFileInfo(target).path()) || !file.open(QIODevice::WriteOnly)) {
        item.error = QStringLiteral("cannot write %1: %2").arg(target, file.errorString());
        return;
    }
    if (const QString problem = Bzip2Compress(source, file); !problem.isEmpty()) {
        file.cancelWriting();
        item.error = QStringLiteral("%1: %2").arg(item.source, problem);
        return;
    }
    // The list states sizes as signed 32-bit numbers.
    if (file.size() > std::numeric_limits<qint32>::max()) {
        file.cancelWriting();
        item.error = QStringLiteral("%1 is over 2 GiB compressed, more than the update list can state")
                         .arg(item.source);
        return;
    }
    item.bz2Size = file.size();
    if (!file.commit()) {
        item.error = QStringLiteral("cannot write %1: %2").arg(target, file.errorString());
        return;
    }
    // The digest is stored only after the commit succeeded, so a failed item carries none.
    item.sha1 = *sha1;
}

QByteArray Publisher::listText(const QList<Item> &items, const QStringList &hosts,
                               const QList<QRegularExpression> &critical)
{
    QStringList selfLines;
    QStringList criticalLines;
    QStringList normalLines;
    // Every pattern is tried against every file without stopping at the first match, so a pattern
    // is marked used even when an earlier one also matched.
    QList<bool> patternUsed(critical.size(), false);
    for (const Item &item : items) {
        if (item.self) {
            selfLines << fileLine(item.outPath, item.sha1, item.bz2Size);
            continue;
        }
        bool isCritical = false;
        for (qsizetype i = 0; i < critical.size(); ++i) {
            // Matched against the "/" path; only the list line below switches to backslashes.
            if (critical[i].match(item.outPath).hasMatch())
                isCritical = patternUsed[i] = true;
        }
        // Client paths go into the list with backslashes, while the launcher build line above
        // keeps its bare name.
        const QString line = fileLine(QString(item.outPath).replace(u'/', u'\\'), item.sha1, item.bz2Size);
        (isCritical ? criticalLines : normalLines) << line;
    }
    for (qsizetype i = 0; i < critical.size(); ++i) {
        if (!patternUsed[i])
            m_warnings
                << QStringLiteral("--critical \"%1\" matches no file").arg(m_options.criticalPatterns[i]);
    }

    // With revision 7 and a hosts file, the settings section holds "Rev|7" and "ModHosts|1".
    QString text = sectionText(QStringLiteral("settings"),
                               {u"Rev|"_qs + QString::number(m_options.revision),
                                m_options.hostsFile.isEmpty() ? u"ModHosts|0"_qs : u"ModHosts|1"_qs});
    // Present whenever a hosts file was given, even one with no host lines.
    if (!m_options.hostsFile.isEmpty())
        text += sectionText(QStringLiteral("hosts"), hosts);
    if (!selfLines.isEmpty())
        text += sectionText(QStringLiteral("self"), selfLines);
    // Both file sections are always written, empty or not, after settings, hosts and self.
    text += sectionText(QStringLiteral("files_critical"), criticalLines);
    text += sectionText(QStringLiteral("files_normal"), normalLines);
    return text.toUtf8();
}

QString Publisher::writeList(const QByteArray &text) const
{
    // The list text is compressed from an in-memory buffer through the same routine as the client
    // files.
    QBuffer source;
    source.setData(text);
    source.open(QIODevice::ReadOnly);
    QSaveFile file(QDir(m_options.outDir).filePath(ListName));
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
    if (const QString problem = Bzip2Compress(source, file); !problem.isEmpty()) {
        file.cancelWriting();
        return QStringLiteral("%1: %2").arg(file.fileName(), problem);
    }
    // files.lst.bz2 is replaced only here, so on any earlier return the previous list stays
    // untouched.
    if (!file.commit())
        return QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
    return {};
}
