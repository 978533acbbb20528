#pragma once
// Where a path named by an update list may lead: only to something inside the client folder.

#include <QString>
#include <QStringList>
#include <optional>

// The parts of a list path split at "\" (and "/", which Windows reads the same way); none when a
// part is empty (absolute and UNC paths included), "." or "..", holds ":" (drive letters, streams)
// or a control character, ends in a dot or a blank, or is a Windows device name such as "con.txt".
std::optional<QStringList> ListPathParts(const QString &listPath);

// The local path of listPath under the client folder, each part spelled as an existing entry that
// matches it regardless of case; none when the path is unsafe or an existing entry on the way
// (the last one too) leads out of the folder through a symbolic link or is a dangling link.
// root is the folder's canonical path (QFileInfo::canonicalFilePath), found once by the caller;
// an empty root, a folder that could not be resolved, gives none.
std::optional<QString> ClientFilePath(const QString &root, const QString &listPath);
