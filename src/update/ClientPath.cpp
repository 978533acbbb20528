#include "update/ClientPath.h"

#include "platform/Platform.h"

#include <QFileInfo>

namespace {

bool IsDeviceName(const QString &part)
{
    // Windows opens the device whatever the extension: "nul.txt" is "nul".
    const QString stem = part.section(u'.', 0, 0).trimmed().toUpper();
    if (stem == u"CON" || stem == u"PRN" || stem == u"AUX" || stem == u"NUL")
        return true;
    return stem.size() == 4 && (stem.startsWith(u"COM") || stem.startsWith(u"LPT")) && stem[3] >= u'1' &&
           stem[3] <= u'9';
}

bool IsSafePart(const QString &part)
{
    // Covers "." and ".." too; Windows would drop a trailing dot or blank and name another file.
    if (part.isEmpty() || part.endsWith(u'.') || part.endsWith(u' '))
        return false;
    for (const QChar c : part) {
        if (c == u':' || c.category() == QChar::Other_Control)
            return false;
    }
    return !IsDeviceName(part);
}

bool IsInside(const QString &canonicalPath, const QString &root)
{
    return canonicalPath == root || canonicalPath.startsWith(root.endsWith(u'/') ? root : root + u'/');
}

} // namespace

std::optional<QStringList> ListPathParts(const QString &listPath)
{
    QString normalized = listPath;
    normalized.replace(u'/', u'\\');
    const QStringList parts = normalized.split(u'\\');
    for (const QString &part : parts) {
        if (!IsSafePart(part))
            return std::nullopt;
    }
    return parts;
}

std::optional<QString> ClientFilePath(const QString &root, const QString &listPath)
{
    const std::optional<QStringList> parts = ListPathParts(listPath);
    if (!parts || root.isEmpty())
        return std::nullopt;
    const QString path = Platform::resolveClientPath(root, *parts);

    // The parts hold no "..", so only a symbolic link can lead out; every link on the way is
    // checked, since a link out and a link back in would still read a folder outside. Steps that
    // are no links need no resolving: their parent was already found inside.
    const qsizetype rootLength = root.endsWith(u'/') ? root.size() : root.size() + 1;
    qsizetype end = rootLength - 1;
    do {
        end = path.indexOf(u'/', end + 1);
        const QFileInfo step(end < 0 ? path : path.left(end));
        if (step.isSymLink()) {
            if (!step.exists() || !IsInside(step.canonicalFilePath(), root))
                return std::nullopt;
        } else if (!step.exists()) {
            break;
        }
    } while (end >= 0);
    return path;
}
