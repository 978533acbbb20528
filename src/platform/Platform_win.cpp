/*
 * Windows side of the Platform functions, built on Win32, shell, COM and C runtime calls. Paths
 * are turned into native "\" form before each call and back to "/" form after, and QString's
 * UTF-16 text goes to the wide-character APIs. Failed queries come back as an empty string, 0 or
 * false.
 */
#include "platform/Platform.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <io.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>

namespace Platform {

QString fixedExecutableName()
{
    return QStringLiteral("Kestrel.exe");
}

QString executablePath()
{
    // length counts the characters copied, without the terminator.
    wchar_t path[MAX_PATH * 4] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    return QDir::fromNativeSeparators(QString::fromWCharArray(path, int(length)));
}

bool moveExecutable(const QString &from, const QString &to)
{
    // MoveFileW fails when the target exists, so no file is replaced.
    return MoveFileW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(from).utf16()),
                     reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(to).utf16())) != 0;
}

QString computerName()
{
    wchar_t name[256] = {};
    DWORD size = DWORD(std::size(name));
    if (!GetComputerNameW(name, &size))
        return {};
    return QString::fromWCharArray(name, int(size));
}

uint32_t systemVolumeSerial()
{
    DWORD serial = 0;
    if (!GetVolumeInformationW(L"C:\\", nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
        return 0;
    return serial;
}

uint32_t physicalMemoryBytes()
{
    // Example: 16 GiB is capped to 0x7FFFFFFF, 2147483647 bytes; 1 GiB comes through unchanged.
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return 0;
    // What GlobalMemoryStatus reports to a 32-bit program that is not large-address-aware.
    return uint32_t(std::min<DWORDLONG>(status.ullTotalPhys, 0x7FFFFFFF));
}

bool createDesktopShortcut(const QString &name, const QString &target, const QString &workingFolder,
                           const QString &description)
{
    wchar_t desktop[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop)))
        return false;
    // S_FALSE, returned when COM is already started on this thread, counts as success too and is
    // balanced by CoUninitialize; a failed start is not.
    const bool comStarted = SUCCEEDED(CoInitialize(nullptr));
    IShellLinkW *link = nullptr;
    bool saved = false;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void **>(&link)))) {
        // The return value depends on the Save outcome alone.
        link->SetPath(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(target).utf16()));
        link->SetWorkingDirectory(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(workingFolder).utf16()));
        link->SetDescription(reinterpret_cast<LPCWSTR>(description.utf16()));
        IPersistFile *file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)))) {
            const QString path =
                QString::fromWCharArray(desktop) + QStringLiteral("\\") + name + QStringLiteral(".lnk");
            saved = SUCCEEDED(file->Save(reinterpret_cast<LPCWSTR>(path.utf16()), TRUE));
            file->Release();
        }
        link->Release();
    }
    // COM is shut down only after both interfaces are released.
    if (comStarted)
        CoUninitialize();
    return saved;
}

QString instanceChannelName()
{
    wchar_t user[256] = {};
    DWORD size = DWORD(std::size(user));
    // The user name keeps the channels of different accounts on one machine apart.
    GetUserNameW(user, &size);
    return QStringLiteral("Kestrel-") + QString::fromWCharArray(user);
}

QString resolveClientPath(const QString &folder, const QStringList &parts)
{
    // The file system is case-blind already.
    const QString base = folder.endsWith(u'/') ? folder : folder + u'/';
    return base + parts.join(u'/');
}

QString hostsFilePath()
{
    const QString overridden = qEnvironmentVariable("KESTREL_HOSTS_FILE");
    if (!overridden.isEmpty())
        return overridden;
    wchar_t windows[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    // Zero means failure and MAX_PATH or more a buffer too small; both give an empty path.
    if (length == 0 || length >= MAX_PATH)
        return {};
    const QString etc = QDir::fromNativeSeparators(QString::fromWCharArray(windows, int(length))) +
                        QStringLiteral("/system32/drivers/etc/");
    const QString msn = etc + QStringLiteral("hosts.msn");
    // Example: Windows in C:\Windows gives "C:/Windows/system32/drivers/etc/hosts", or hosts.msn
    // in that folder when that file exists.
    return QFileInfo::exists(msn) ? msn : etc + QStringLiteral("hosts");
}

GameStart startGameClient(const QString &program, const QString &parameters, const QString &workingFolder)
{
    const std::wstring file = QDir::toNativeSeparators(program).toStdWString();
    // The parameter text is passed as one string, so the program splits it itself.
    const std::wstring arguments = parameters.toStdWString();
    const std::wstring folder = QDir::toNativeSeparators(workingFolder).toStdWString();
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", file.c_str(), arguments.c_str(), folder.c_str(), SW_SHOWNORMAL));
    // ShellExecuteW returns a value above 32 on success; NeedsWine never arises here.
    return result > 32 ? GameStart::Started : GameStart::Failed;
}

bool standardErrorIsTerminal()
{
    // _isatty is nonzero when the descriptor is a character device such as a console.
    return _isatty(_fileno(stderr)) != 0;
}

} // namespace Platform
