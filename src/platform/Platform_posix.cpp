#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <climits>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Platform {

namespace {

// The desktop entry format treats these characters specially inside a quoted Exec argument.
QString quoteExecArgument(const QString &argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    // Field codes start with "%"; a literal one is doubled.
    quoted.replace(QStringLiteral("%"), QStringLiteral("%%"));
    // The value itself is an escaped string too, so every backslash is doubled once more.
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    return u'"' + quoted + u'"';
}

QString escapeEntryValue(const QString &value)
{
    QString escaped = value;
    escaped.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    escaped.replace(QStringLiteral("\n"), QStringLiteral("\\n"));
    escaped.replace(QStringLiteral("\r"), QStringLiteral("\\r"));
    return escaped;
}

} // namespace

QString fixedExecutableName()
{
    return QStringLiteral("Kestrel");
}

QString executablePath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

bool moveExecutable(const QString &from, const QString &to)
{
    // A plain rename keeps the running process intact; an existing target is never replaced.
    if (QFileInfo::exists(to))
        return false;
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

QString computerName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return QString::fromLocal8Bit(name);
}

uint32_t systemVolumeSerial()
{
    struct statvfs info = {};
    if (statvfs("/", &info) != 0)
        return 0;
    return static_cast<uint32_t>(info.f_fsid & 0xFFFFFFFFu);
}

uint32_t physicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    const unsigned long long total =
        static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize);
    // The legacy query of a 32-bit program without large-address awareness never reports more.
    return static_cast<uint32_t>(std::min<unsigned long long>(total, INT_MAX));
}

bool createDesktopShortcut(const QString &name, const QString &target, const QString &workingFolder,
                           const QString &description)
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty() || !QFileInfo(desktop).isDir())
        return false;
    QSaveFile file(QDir(desktop).filePath(name + QStringLiteral(".desktop")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\nName=") +
                          escapeEntryValue(name) + QStringLiteral("\nComment=") +
                          escapeEntryValue(description) + QStringLiteral("\nExec=") +
                          quoteExecArgument(target) + QStringLiteral("\nPath=") +
                          escapeEntryValue(workingFolder) + QStringLiteral("\nTerminal=false\n");
    file.write(entry.toUtf8());
    if (!file.commit())
        return false;
    // Desktops start only entries that carry the run bit.
    QFile::setPermissions(file.fileName(), QFile::permissions(file.fileName()) | QFileDevice::ExeOwner |
                                               QFileDevice::ExeUser | QFileDevice::ExeGroup |
                                               QFileDevice::ExeOther);
    return true;
}

QString instanceChannelName()
{
    return QStringLiteral("Kestrel-%1").arg(getuid());
}

QString resolveClientPath(const QString &folder, const QStringList &parts)
{
    QString path = folder.endsWith(u'/') ? folder : folder + u'/';
    // Once a part is missing nothing below it exists, so the rest keep their spelling unlooked.
    bool existing = true;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString name = parts[i];
        if (existing) {
            // The link test first: its one lstat also tells whether anything exists there.
            const QFileInfo exact(path + name);
            if (!exact.isSymLink() && !exact.exists()) {
                const QStringList entries = QDir(path).entryList(
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
                const auto match =
                    std::find_if(entries.cbegin(), entries.cend(), [&name](const QString &entry) {
                        return entry.compare(name, Qt::CaseInsensitive) == 0;
                    });
                if (match != entries.cend())
                    name = *match;
                else
                    existing = false;
            }
        }
        path += name;
        if (i + 1 < parts.size())
            path += u'/';
    }
    return path;
}

QString hostsFilePath()
{
    const QString overridden = qEnvironmentVariable("KESTREL_HOSTS_FILE");
    return overridden.isEmpty() ? QStringLiteral("/etc/hosts") : overridden;
}

GameStart startGameClient(const QString &program, const QString &parameters, const QString &workingFolder)
{
    // The game's own parser splits its parameter text at blanks.
    const QStringList arguments = parameters.split(u' ', Qt::SkipEmptyParts);
    QFile file(program);
    if (!file.open(QIODevice::ReadOnly))
        return GameStart::Failed;
    const bool windowsProgram = file.read(2) == "MZ";
    file.close();
    if (windowsProgram) {
        const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
        if (wine.isEmpty())
            return GameStart::NeedsWine;
        return QProcess::startDetached(wine, QStringList{program} + arguments, workingFolder)
                   ? GameStart::Started
                   : GameStart::Failed;
    }
    // Files unpacked by an update carry no run bit; the client named by the launcher gets it.
    if (!QFileInfo(program).isExecutable())
        QFile::setPermissions(program,
                              QFile::permissions(program) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return QProcess::startDetached(program, arguments, workingFolder) ? GameStart::Started
                                                                      : GameStart::Failed;
}

bool standardErrorIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

} // namespace Platform
