#include "update/ListFile.h"

#include "util/CodePage.h"
#include "util/TextHelpers.h"
#include "util/TrimBlanks.h"

namespace {

const QString Fail = QStringLiteral("FAIL");

// Index of the line after the first opening line of section, or -1.
qsizetype SectionStart(const QStringList &lines, const QString &section)
{
    const qsizetype opening = lines.indexOf(u'[' + section + u']');
    return opening < 0 ? -1 : opening + 1;
}

} // namespace

TListFile::TListFile(const QString &FName) : LFile(FName) {}

QStringList TListFile::ReadLines() const
{
    if (!LFile.open(QIODevice::ReadOnly))
        throw ReadError("cannot open " + LFile.fileName().toStdString());
    const QByteArray bytes = LFile.readAll();
    const bool readFailed = LFile.error() != QFileDevice::NoError;
    LFile.close();
    if (readFailed)
        throw ReadError("cannot read " + LFile.fileName().toStdString());

    // Lines end at a line feed; the carriage return before it goes with the trimming.
    QStringList lines = DecodeUtf8OrCodePage(bytes).split(u'\n');
    for (QString &line : lines)
        line = TrimBlanks(line);
    return lines;
}

QStringList TListFile::GetFSection(const QString &SName) const
{
    const QStringList lines = ReadLines();
    const QString closing = QStringLiteral("[/") + SName + u']';
    QStringList result;
    if (qsizetype i = SectionStart(lines, SName); i >= 0) {
        for (; i < lines.size() && lines[i] != closing; ++i) {
            if (!lines[i].isEmpty())
                result.append(lines[i]);
        }
    }
    if (result.isEmpty())
        result.append(Fail);
    return result;
}

QString TListFile::GetKeyValue(const QString &SName, const QString &Key) const
{
    const QStringList lines = ReadLines();
    const QString closing = QStringLiteral("[/") + SName + u']';
    qsizetype i = SectionStart(lines, SName);
    if (i < 0)
        return {};
    for (; i < lines.size() && lines[i] != closing; ++i) {
        // SplitFromEnd gives the last field first: the key is its last piece, the value its first.
        const QStringList fields = SplitFromEnd(lines[i], QStringLiteral("|"));
        if (!fields.isEmpty() && fields.last() == Key)
            return fields.first();
    }
    return {};
}
