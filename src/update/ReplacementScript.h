#pragma once
// The script that swaps in a new launcher build: it ends the running launcher, moves name + ".New"
// over the old executable, starts it and deletes itself ("Update.bat" on Windows, "Update.sh" elsewhere).

#include <QByteArray>
#include <QString>
#include <QtGlobal>

enum class ScriptKind
{
    WindowsBatch,
    PosixShell
};

enum class ScriptError
{
    None,
    NameNotPlain,        // the launcher's name may not enter a script
    FolderNotInCodePage, // the batch file could not name the current folder in its 8-bit code page
    BadProcessId,        // the shell script needs the launcher's process id, greater than 0
    WriteFailed,         // the script file could not be written into the current folder
    StartFailed,         // the script could not be started
};

// The kind this build writes: WindowsBatch on Windows, PosixShell elsewhere.
ScriptKind NativeScriptKind();

// "Update.bat" or "Update.sh".
QString UpdateScriptFileName(ScriptKind kind);

// A plain file name that a shell or batch file reads literally: ASCII letters, digits, ".", "-" and
// "_" only, at most 255 characters, not starting with "-" or ".", not ending in ".", and not a
// Windows device name (CON, NUL, COM1, ...) with or without an extension.
bool IsPlainLauncherName(const QString &name);

// The batch file's eight lines (4 to 6 only when newBuildExists), CR LF ends, in the 8-bit code page.
// currentFolder is taken as the batch file shows it, without a trailing "\"; a "%" in it is doubled
// so that the batch file reads it literally.
QByteArray WindowsUpdateBatchText(const QString &currentFolder, const QString &name, bool newBuildExists);

// The shell script for the same steps, for the launcher process launcherPid in folder (an absolute
// path; every path is single-quoted). It waits for the launcher to end, forcing it after a bound.
QByteArray PosixUpdateScriptText(const QString &folder, const QString &name, qint64 launcherPid);

// Writes the script for the launcher file `name` into the current folder, replacing an older one;
// the shell script is made executable. launcherPid is used by the shell script only.
ScriptError WriteUpdateBatch(const QString &name, qint64 launcherPid, ScriptKind kind = NativeScriptKind());

// Starts the script that WriteUpdateBatch wrote, detached from this process, in the current folder.
ScriptError StartUpdateScript(ScriptKind kind = NativeScriptKind());
