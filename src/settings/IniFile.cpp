/*
 * Keeps the file as a list of lines: every read reparses the whole file, finds the first section
 * header of the name without regard to case, and searches that range for the key. Writes go
 * through readForWrite, which stops when an existing file cannot be opened, then edit the list
 * with setEntry or removeSections and hand it to writeLines. writeLines rejoins the lines with CR
 * LF and replaces the file as UTF-8 through QSaveFile. lastError holds the message of the latest
 * refused write.
 */
#include "settings/IniFile.h"

#include "util/CodePage.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Longest value a read returns; longer values are cut after unquoting.
constexpr int MaxValueLength = 2047;

QString trimmedLine(const QString &line)
{
    return line.trimmed();
}

// "[name]" lines open sections; text after the closing bracket is ignored like the system does.
bool sectionName(const QString &line, QString *name)
{
    const QString trimmed = trimmedLine(line);
    if (!trimmed.startsWith(u'['))
        return false;
    const qsizetype close = trimmed.indexOf(u']');
    *name = (close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1)).trimmed();
    return true;
}

bool isComment(const QString &trimmed)
{
    return trimmed.startsWith(u';');
}

QString keyOf(const QString &line)
{
    const QString trimmed = trimmedLine(line);
    const qsizetype equals = trimmed.indexOf(u'=');
    // A line without "=" is all key, so readSectionKeys lists it and findKey can match it.
    return (equals < 0 ? trimmed : trimmed.left(equals)).trimmed();
}

QString valueOf(const QString &line)
{
    const QString trimmed = trimmedLine(line);
    const qsizetype equals = trimmed.indexOf(u'=');
    if (equals < 0)
        return {};
    QString value = trimmed.mid(equals + 1).trimmed();
    // Example: "a" in double quotes gives a, 'a' gives a, but a value opening with a double quote
    // and closing with a single one keeps both marks.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value.left(MaxValueLength);
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Index range [begin, end) of the first section of that name: begin is its header line.
struct SectionRange
{
    qsizetype header = -1;
    qsizetype end = -1;
    bool found() const { return header >= 0; }
};

SectionRange findSection(const QStringList &lines, const QString &section)
{
    SectionRange range;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString name;
        if (!sectionName(lines[i], &name))
            continue;
        // The next header of any name ends the range, so a later section of the same name is never
        // read.
        if (range.found()) {
            range.end = i;
            return range;
        }
        if (sameName(name, section))
            range.header = i;
    }
    if (range.found())
        range.end = lines.size();
    return range;
}

qsizetype findKey(const QStringList &lines, const SectionRange &range, const QString &key)
{
    // The first matching key in the range wins; blank and ";" lines are skipped.
    for (qsizetype i = range.header + 1; i < range.end; ++i) {
        const QString trimmed = trimmedLine(lines[i]);
        if (trimmed.isEmpty() || isComment(trimmed))
            continue;
        if (sameName(keyOf(trimmed), key))
            return i;
    }
    return -1;
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

QString IniFile::writeErrorText(const QString &path)
{
    return QStringLiteral("Unable to write to %1").arg(path);
}

QStringList IniFile::readLines(bool *readable) const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that does not exist counts as readable, since rewriting it loses nothing; one
        // that exists but will not open does not.
        if (readable)
            *readable = !file.exists();
        return {};
    }
    if (readable)
        *readable = true;
    QString text = DecodeUtf8OrCodePage(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // CR LF and a lone CR both end lines: "a\r\nb\rc" gives three lines.
    text.replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    // The final line break leaves an empty piece; dropping it stops each rewrite from adding a
    // blank line.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

bool IniFile::writeLines(const QStringList &lines)
{
    m_lastError.clear();
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    // A read-only file stays untouched, as the system refuses to write it.
    const QFileInfo info(m_path);
    QSaveFile file(m_path);
    // The text is always written as UTF-8, whatever the read decoded; QSaveFile replaces the old
    // file only on commit.
    if ((info.exists() && !info.isWritable()) || !file.open(QIODevice::WriteOnly) ||
        file.write(text.toUtf8()) < 0 || !file.commit()) {
        m_lastError = writeErrorText(m_path);
        return false;
    }
    return true;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const QStringList lines = readLines();
    const SectionRange range = findSection(lines, section);
    if (!range.found())
        return defaultValue;
    const qsizetype index = findKey(lines, range, key);
    return index < 0 ? defaultValue : valueOf(lines[index]);
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    const QString text = readString(section, key);
    bool ok = false;
    int value = 0;
    // Example: "0x1F" gives 31; "0x", "0x1G" and "12a" give the default.
    if (text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        const QStringView digits = QStringView(text).mid(2);
        const bool allHex = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar c) {
            return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f');
        });
        value = allHex ? int(digits.toUInt(&ok, 16)) : 0;
    } else {
        value = text.toInt(&ok, 10);
    }
    return ok ? value : defaultValue;
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    // Any integer but 0 is true; text that is no integer, such as "yes", gives the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

QStringList IniFile::readSectionKeys(const QString &section) const
{
    const QStringList lines = readLines();
    const SectionRange range = findSection(lines, section);
    QStringList keys;
    if (!range.found())
        return keys;
    for (qsizetype i = range.header + 1; i < range.end; ++i) {
        const QString trimmed = trimmedLine(lines[i]);
        // Every non-blank, non-comment line adds its key, so a repeated key is listed once per
        // line.
        if (!trimmed.isEmpty() && !isComment(trimmed))
            keys << keyOf(trimmed);
    }
    return keys;
}

bool IniFile::sectionExists(const QString &section) const
{
    return findSection(readLines(), section).found();
}

bool IniFile::readForWrite(QStringList *lines)
{
    bool readable = false;
    *lines = readLines(&readable);
    // Rewriting a file we could not read would lose what it holds.
    if (!readable)
        m_lastError = writeErrorText(m_path);
    return readable;
}

void IniFile::setEntry(QStringList *lines, qsizetype header, qsizetype end, const QString &key,
                       const QString &value)
{
    // A key holding "=" is found by the part before it, as the file is read back that way.
    const qsizetype index = findKey(*lines, SectionRange{header, end}, keyOf(key));
    if (index >= 0) {
        // Keep the key as the file spells it, unless the "=" after it belongs to the key.
        const QString written = key.contains(u'=') ? key.trimmed() : keyOf((*lines)[index]);
        (*lines)[index] = written + u'=' + value;
        return;
    }
    // Append after the section's last entry, before any blank lines that separate it from the next.
    qsizetype insertAt = end;
    // Example: lines "[main]", "a=1", "", "[x]" give end 3; the blank at 2 is stepped over and the
    // entry goes in at 2, keeping the blank before "[x]".
    while (insertAt > header + 1 && trimmedLine(lines->at(insertAt - 1)).isEmpty())
        --insertAt;
    lines->insert(insertAt, key.trimmed() + u'=' + value);
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    QStringList lines;
    if (!readForWrite(&lines))
        return false;
    const SectionRange range = findSection(lines, section);
    if (range.found()) {
        setEntry(&lines, range.header, range.end, key, value);
    } else {
        // A missing section is appended at the end of the file with the one entry.
        lines << u'[' + section + u']' << key.trimmed() + u'=' + value;
    }
    return writeLines(lines);
}

bool IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::eraseSection(const QString &section)
{
    QStringList lines;
    if (!readForWrite(&lines))
        return false;
    // Nothing to erase: success without rewriting the file.
    if (!findSection(lines, section).found())
        return true;
    removeSections(&lines, section);
    return writeLines(lines);
}

bool IniFile::rewriteSection(const QString &section, const QList<std::pair<QString, QString>> &entries)
{
    QStringList lines;
    if (!readForWrite(&lines))
        return false;
    removeSections(&lines, section);
    if (!entries.isEmpty()) {
        // Each entry is set within the header up to lines.size(), so a repeated key updates its
        // first line: ("k","1") then ("k","2") leave one line "k=2".
        const qsizetype header = lines.size();
        lines << u'[' + section + u']';
        for (const auto &[key, value] : entries)
            setEntry(&lines, header, lines.size(), key, value);
    }
    return writeLines(lines);
}

void IniFile::removeSections(QStringList *lines, const QString &section)
{
    // Every section of that name goes, so that no older copy takes over.
    for (SectionRange range = findSection(*lines, section); range.found();
         range = findSection(*lines, section))
        lines->erase(lines->begin() + range.header, lines->begin() + range.end);
}
