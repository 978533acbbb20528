#include "update/HostsMerge.h"

#include "util/CodePage.h"
#include "util/TextHelpers.h"
#include "util/TrimBlanks.h"

#include <QFile>
#include <QSaveFile>

namespace {

const QString BlockStart = QStringLiteral("#-------- Added by Kestrel --------");
const QString BlockEnd = QStringLiteral("#-----------------");

// Lines end at CR LF, LF or a lone CR; a break at the very end opens no further line.
QStringList SplitTextLines(const QString &text)
{
    QStringList lines;
    qsizetype begin = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n') {
            ++i;
            continue;
        }
        lines << text.mid(begin, i - begin);
        i += (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ? 2 : 1;
        begin = i;
    }
    if (begin < text.size())
        lines << text.mid(begin);
    return lines;
}

bool Contains(const QString &line, const QString &pattern)
{
    return HorspoolPos(1, line, pattern) > 0;
}

} // namespace

HostsMergeResult MergeHostsLines(const QStringList &fileLines, const QStringList &entries)
{
    QStringList kept;
    kept.reserve(fileLines.size());
    for (const QString &line : fileLines)
        kept << TrimBlanks(line);

    QStringList block{BlockStart};
    for (const QString &entry : entries) {
        const QStringList fields = SplitFromEnd(entry, QStringLiteral("|"));
        if (fields.size() < 2)
            continue;
        const QString &host = fields[0];
        const QString &address = fields[1];
        // 0: not mentioned, 1: a line with another address commented out, 2: already there.
        // The last active line that mentions the host decides.
        int state = 0;
        for (QString &line : kept) {
            if (line.startsWith(u'#') || !Contains(line, host))
                continue;
            if (Contains(line, address + u'\t') || Contains(line, address + u' ')) {
                state = 2;
            } else {
                line.prepend(u'#');
                state = 1;
            }
        }
        if (state != 2)
            block << address + u'\t' + host;
    }
    if (block.size() == 1)
        return {fileLines, false};
    block << BlockEnd;
    return {kept + block, true};
}

HostsFileResult MergeHostsFile(const QString &path, const QStringList &entries)
{
    QByteArray bytes;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return HostsFileResult::ReadFailed;
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return HostsFileResult::ReadFailed;
    }
    const HostsMergeResult merged = MergeHostsLines(SplitTextLines(DecodeCodePage(bytes)), entries);
    if (!merged.changed)
        return HostsFileResult::Unchanged;

    QString text;
    for (const QString &line : merged.lines)
        text += line + QStringLiteral("\r\n");
    const QByteArray encoded = EncodeCodePage(text);
    // A temporary file beside the hosts file, renamed over it only when whole: a crash never leaves
    // a truncated hosts file. QSaveFile gives the new file the old one's permissions.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(encoded) != encoded.size() || !file.commit())
        return HostsFileResult::WriteFailed;
    return HostsFileResult::Changed;
}
