#pragma once
// The only door to the operating system: everything that differs between Windows and the rest.

#include <QString>
#include <QStringList>
#include <cstdint>

namespace Platform {

// The launcher's fixed file name: "Kestrel.exe" on Windows, "Kestrel" elsewhere.
QString fixedExecutableName();

// The running executable's full path as the system reports it now.
QString executablePath();

// Moves the running executable; false when the system refuses.
bool moveExecutable(const QString &from, const QString &to);

// Machine figures for the machine key.
QString computerName(); // empty when the query fails
uint32_t systemVolumeSerial();
uint32_t physicalMemoryBytes(); // capped like the legacy 32-bit memory query

// A desktop entry named `name` that starts `target` in `workingFolder`; false on any failure.
bool createDesktopShortcut(const QString &name, const QString &target, const QString &workingFolder,
                           const QString &description);

// A per-user name for the single-instance channel.
QString instanceChannelName();

// folder joined with parts. The game's paths come from a case-blind system, so where the file
// system is case-sensitive each part takes the spelling of an existing entry that matches it
// regardless of case (an exact match first); parts that match nothing keep the spelling given.
QString resolveClientPath(const QString &folder, const QStringList &parts);

// The system hosts file; the environment variable KESTREL_HOSTS_FILE names another one.
// Empty when the system names none.
QString hostsFilePath();

enum class GameStart
{
    Started,
    NeedsWine,
    Failed
};

// Starts the game client detached, in workingFolder, with its parameter text; never waits for it.
// A Windows program runs through Wine where the system is not Windows.
GameStart startGameClient(const QString &program, const QString &parameters, const QString &workingFolder);

// True when standard error is a terminal rather than a file or a pipe.
bool standardErrorIsTerminal();

} // namespace Platform
