#include "ClientPathCheck.h"

#include "update/ClientPath.h"

QString ClientPathProblem(const QString &relativePath)
{
    // The launcher's own rule first, so that the two can never disagree.
    if (!ListPathParts(relativePath))
        return QStringLiteral("the launcher refuses names that end with a dot or a blank, hold \":\" or a "
                              "control character, or are Windows device names such as \"con\"");
    // What the list form itself cannot carry: its folder separator and field separator inside a
    // name, and a leading blank, which the list reader trims away.
    if (relativePath.contains(u'\\'))
        return QStringLiteral("a name holds \"\\\", which the launcher takes for a folder separator");
    if (relativePath.contains(u'|'))
        return QStringLiteral("a name holds \"|\", which separates the fields of the update list");
    if (relativePath.startsWith(u' '))
        return QStringLiteral("it starts with a blank, which the update list cannot keep");
    // The launcher downloads and unpacks its list under these names in the client folder.
    if (relativePath.compare(QLatin1String("files.lst"), Qt::CaseInsensitive) == 0 ||
        relativePath.compare(QLatin1String("files.lst.bz2"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("it is the name of the launcher's own update list");
    return {};
}
