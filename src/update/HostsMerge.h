#pragma once
// Merging an update list's host entries into the system hosts file: conflicting active lines are
// commented out and missing entries appended in a block between two marker lines.

#include <QString>
#include <QStringList>

struct HostsMergeResult
{
    QStringList lines;    // the file's lines afterwards; the given lines unchanged when !changed
    bool changed = false; // true when at least one entry is to be added
};

enum class HostsFileResult
{
    Unchanged,   // every entry was already there; the file was not written
    Changed,     // the file was rewritten
    ReadFailed,  // missing, a folder, or no access
    WriteFailed, // the new file could not be written or renamed into place
};

// fileLines: the hosts file's lines; entries: "|"-separated lines, the host name last and the
// address before it (shorter lines are skipped). Kept lines are trimmed, an active line that names
// the host without the entry's address followed by a tab or blank gets a leading "#", and entries
// whose host no active line names with their address are appended as "address<TAB>host". A line
// mentions a host when it contains it anywhere, case-sensitively.
HostsMergeResult MergeHostsLines(const QStringList &fileLines, const QStringList &entries);

// Merges entries into the file at path, read and written in the 8-bit code page with CR LF line
// ends. The file is replaced in one step by a new one written beside it, with its permissions, and
// only when something changed.
HostsFileResult MergeHostsFile(const QString &path, const QStringList &entries);
