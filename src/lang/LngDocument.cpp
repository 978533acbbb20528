/*
 * Parses a language file's bytes into named sections of cleaned lines. fromBytes decodes by
 * byte-order mark, or by the code page when there is none, splits on any line ending, drops blank
 * and ';' lines, and trims each key and value around the first '='. Later sections that repeat a
 * name, ignoring case, are dropped while parsing, so each lookup by name, also ignoring case, sees
 * the first one. fromFile gives an empty document when the file cannot be opened.
 */
#include "lang/LngDocument.h"

#include "util/CodePage.h"
#include "util/TrimBlanks.h"

#include <QFile>
#include <QStringDecoder>

namespace {

QString DecodeLanguageText(const QByteArray &bytes)
{
    QStringDecoder::Encoding encoding;
    qsizetype markSize;
    // The three-byte UTF-8 mark is tested first; the two UTF-16 marks differ in their first byte,
    // so their order does not matter.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        encoding = QStringDecoder::Utf8;
        markSize = 3;
    } else if (bytes.startsWith("\xFF\xFE")) {
        encoding = QStringDecoder::Utf16LE;
        markSize = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        encoding = QStringDecoder::Utf16BE;
        markSize = 2;
    } else {
        // Without a mark the bytes go to the code-page decoder.
        return DecodeCodePage(bytes);
    }
    // The mark is already skipped; anything after it is text.
    QStringDecoder decoder(encoding,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(bytes).sliced(markSize));
}

// Lines end at CR, LF or the pair CR LF.
QStringList SplitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    // Example: "a\r\nb\rc\n" gives "a", "b" and "c"; a final ending adds no empty line, while
    // "\n\n" gives an empty line that the parser drops.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    // Text after the last line ending is still one line.
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

} // namespace

LngDocument LngDocument::fromBytes(const QByteArray &bytes)
{
    LngDocument document;
    // Lines go nowhere until the first section, and nowhere in a repeated section.
    QStringList *current = nullptr;
    for (const QString &rawLine : SplitLines(DecodeLanguageText(bytes))) {
        const QString line = TrimBlanks(rawLine);
        // Comments are tested before headers, so ";[x]" is a comment, not a section.
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // Header names are trimmed: "[ Main ]" becomes "Main".
            const QString name = TrimBlanks(line.mid(1, line.size() - 2));
            // Reset before the check, so the lines of a repeated section go nowhere.
            current = nullptr;
            if (!document.hasSection(name)) {
                document.m_sections.append({name, {}});
                // The pointer is into the last section; the only append that could move it is a
                // new header, which resets it first.
                current = &document.m_sections.last().lines;
            }
            continue;
        }
        if (!current)
            continue;
        // Only the first '=' splits: " Key = a=b " becomes "Key=a=b"; a line with no '=' is kept
        // as trimmed.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            current->append(line);
        else
            current->append(TrimBlanks(line.left(eq)) + u'=' + TrimBlanks(line.mid(eq + 1)));
    }
    return document;
}

LngDocument LngDocument::fromFile(const QString &path)
{
    QFile file(path);
    // A missing file and an empty one both give an empty document.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return fromBytes(file.readAll());
}

QStringList LngDocument::sectionLines(const QString &section) const
{
    for (const Section &s : m_sections) {
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return s.lines;
    }
    return {};
}

bool LngDocument::hasSection(const QString &section) const
{
    for (const Section &s : m_sections) {
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QStringList LngDocument::sectionNames() const
{
    QStringList names;
    for (const Section &s : m_sections)
        names.append(s.name);
    return names;
}
