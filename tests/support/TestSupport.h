#pragma once
// Helpers shared by the tests: files in temporary folders, read back as bytes.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace TestSupport {

QByteArray readAll(const QString &path);
void writeAll(const QString &path, const QByteArray &bytes);

// One run of a command-line tool; exitCode stays -1 when it crashed or did not end within a minute.
struct ToolRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs program to its end without the proxy variables, so that loopback requests go direct.
ToolRun runTool(const QString &program, const QStringList &arguments);

} // namespace TestSupport
