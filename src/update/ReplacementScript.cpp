/*
 * Builds and launches a script that swaps a waiting ".New" launcher build in over the running
 * launcher and restarts it. WriteUpdateBatch checks the launcher name, builds Windows batch or
 * POSIX shell text for the process's current folder, and writes it there. StartUpdateScript then
 * runs that file in a detached process. Both read QDir::current(), so the current folder has to
 * stay the same between the two calls. The script ends the launcher and, when a new build is
 * there, deletes files.lst and renames the build into place. It then starts the launcher and
 * deletes itself.
 */
#include "update/ReplacementScript.h"

#include "util/CodePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStringList>

namespace {

const QString NewSuffix = QStringLiteral(".New");

// Single quotes keep everything literal in sh; a quote inside becomes '\''.
QByteArray shellQuoted(const QString &path)
{
    // encodeName gives the bytes the shell sees on disk; for example it's.sh comes out as
    // 'it'\''s.sh'.
    QByteArray quoted = QFile::encodeName(path);
    quoted.replace('\'', "'\\''");
    return '\'' + quoted + '\'';
}

QString joinPath(const QString &folder, const QString &file)
{
    return folder.endsWith(u'/') ? folder + file : folder + u'/' + file;
}

bool isWindowsDeviceName(const QString &name)
{
    // Only the part before the first dot counts, so "nul.txt" gives base "NUL" and is refused like
    // "NUL".
    const QString base = name.section(u'.', 0, 0).toUpper();
    static const QStringList Devices = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                        QStringLiteral("NUL")};
    if (Devices.contains(base))
        return true;
    // "COM1" and "LPT9" match; "COM10" is five characters long and "COMX" has no digit, so neither
    // is taken as a device.
    return base.size() == 4 &&
           (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT"))) &&
           base.at(3) >= u'0' && base.at(3) <= u'9';
}

} // namespace

ScriptKind NativeScriptKind()
{
#ifdef Q_OS_WIN
    return ScriptKind::WindowsBatch;
#else
    return ScriptKind::PosixShell;
#endif
}

QString UpdateScriptFileName(ScriptKind kind)
{
    return kind == ScriptKind::WindowsBatch ? QStringLiteral("Update.bat") : QStringLiteral("Update.sh");
}

bool IsPlainLauncherName(const QString &name)
{
    if (name.isEmpty() || name.size() > 255)
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // Only ASCII letters, digits, dot, dash and underscore pass, which lets the batch text use
        // the name unquoted in taskkill, rename and start.
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                           u == u'.' || u == u'-' || u == u'_';
        if (!plain)
            return false;
    }
    // A leading "-" reads as an option, a leading "." hides the file (and covers "." and ".."),
    // and Windows drops a trailing dot.
    if (name.startsWith(u'-') || name.startsWith(u'.') || name.endsWith(u'.'))
        return false;
    return !isWindowsDeviceName(name);
}

QByteArray WindowsUpdateBatchText(const QString &currentFolder, const QString &name, bool newBuildExists)
{
    const QString quote = QStringLiteral("\"");
    QString folder = currentFolder;
    // A batch file expands %...%, and a doubled "%%" stands for one literal percent sign.
    folder.replace(QStringLiteral("%"), QStringLiteral("%%"));

    QStringList lines;
    lines << QStringLiteral("@echo off");
    lines << QStringLiteral("taskkill /IM ") + name + QStringLiteral(" /F");
    // The ping gives the killed process a pause before its executable is deleted and renamed.
    lines << QStringLiteral("ping 127.0.0.1 -n 3 > nul");
    if (newBuildExists) {
        lines << QStringLiteral("del ") + quote + folder + QStringLiteral("\\files.lst") + quote;
        lines << QStringLiteral("del ") + quote + folder + u'\\' + name + quote;
        // rename takes a bare new name; both names resolve in the working folder StartUpdateScript
        // gives the script.
        lines << QStringLiteral("rename ") + name + NewSuffix + u' ' + name;
    }
    lines << QStringLiteral("start ") + name;
    lines << QStringLiteral("del ") + quote + QStringLiteral("Update.bat") + quote;
    return EncodeCodePage(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

QByteArray PosixUpdateScriptText(const QString &folder, const QString &name, qint64 launcherPid)
{
    const QByteArray launcher = shellQuoted(joinPath(folder, name));
    const QByteArray newBuild = shellQuoted(joinPath(folder, name + NewSuffix));
    const QByteArray pid = QByteArray::number(launcherPid);

    QByteArray text;
    text += "#!/bin/sh\n";
    text += "# Swaps in a new launcher build; written by the launcher, deletes itself at the end.\n";
    text += "cd " + shellQuoted(folder) + " || exit 1\n";
    // End the launcher by its process id; force it when it has not gone after about ten seconds.
    text += "kill -TERM " + pid + " 2>/dev/null\n";
    // There are at most 75 rounds of 0.2 s, about 15 s. At round 50 the script sends KILL. The
    // "sleep 1" fallback runs when sleep refuses a fraction.
    text += "tries=0\n";
    text += "while kill -0 " + pid + " 2>/dev/null && [ \"$tries\" -lt 75 ]; do\n";
    text += "    if [ \"$tries\" -eq 50 ]; then kill -KILL " + pid + " 2>/dev/null; fi\n";
    text += "    sleep 0.2 2>/dev/null || sleep 1\n";
    text += "    tries=$((tries + 1))\n";
    text += "done\n";
    // The rename replaces the old executable in one step, so a failed move leaves it in place.
    text += "if [ -f " + newBuild + " ]; then\n";
    text += "    rm -f " + shellQuoted(joinPath(folder, QStringLiteral("files.lst"))) + "\n";
    // chmod runs only after a successful move, so the renamed build is executable whatever mode
    // the .New file had.
    text += "    mv -f " + newBuild + " " + launcher + " && chmod +x " + launcher + "\n";
    text += "fi\n";
    // The restarted launcher runs in a background subshell under nohup with all streams on
    // /dev/null, so the script can delete itself and exit.
    text += "(cd " + shellQuoted(folder) + " && exec nohup " + launcher + " </dev/null >/dev/null 2>&1) &\n";
    text += "rm -f " + shellQuoted(joinPath(folder, UpdateScriptFileName(ScriptKind::PosixShell))) + "\n";
    return text;
}

ScriptError WriteUpdateBatch(const QString &name, qint64 launcherPid, ScriptKind kind)
{
    if (!IsPlainLauncherName(name))
        return ScriptError::NameNotPlain;

    const QDir current = QDir::current();
    QByteArray text;
    if (kind == ScriptKind::WindowsBatch) {
        QString folder = current.absolutePath();
        folder.replace(u'/', u'\\');
        // Trailing backslashes are dropped so the script's joins add exactly one separator: "C:\"
        // becomes "C:", and files.lst becomes "C:\files.lst".
        while (folder.endsWith(u'\\'))
            folder.chop(1);
        // A character the code page lacks would turn into "?", a wildcard for "del".
        if (DecodeCodePage(EncodeCodePage(folder)) != folder)
            return ScriptError::FolderNotInCodePage;
        // This is decided when the batch is written; a .New file that appears later is not swapped
        // in. The shell script checks for it when it runs.
        const bool newBuildExists = QFileInfo::exists(current.filePath(name + NewSuffix));
        text = WindowsUpdateBatchText(folder, name, newBuildExists);
    } else {
        // kill with 0 or a negative id would reach whole process groups.
        if (launcherPid <= 0)
            return ScriptError::BadProcessId;
        text = PosixUpdateScriptText(current.absolutePath(), name, launcherPid);
    }

    // QSaveFile writes a temporary file and renames it on commit, so a half-written script never
    // sits under the final name.
    const QString path = current.filePath(UpdateScriptFileName(kind));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return ScriptError::WriteFailed;
    // If the execute bit cannot be added, WriteFailed is returned even though the script file is
    // already in place.
    if (kind == ScriptKind::PosixShell &&
        !QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser))
        return ScriptError::WriteFailed;
    return ScriptError::None;
}

ScriptError StartUpdateScript(ScriptKind kind)
{
    const QDir current = QDir::current();
    const QString script = UpdateScriptFileName(kind);
    // If WriteUpdateBatch failed or never ran, the script file is missing and nothing is started.
    if (!QFileInfo::exists(current.filePath(script)))
        return ScriptError::StartFailed;
    // Both start the script in a process of its own that outlives the launcher.
    const bool started =
        kind == ScriptKind::WindowsBatch
            ? QProcess::startDetached(QStringLiteral("cmd.exe"), {QStringLiteral("/c"), script},
                                      current.absolutePath())
            : QProcess::startDetached(QStringLiteral("/bin/sh"), {current.absoluteFilePath(script)},
                                      current.absolutePath());
    return started ? ScriptError::None : ScriptError::StartFailed;
}
