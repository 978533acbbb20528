#pragma once
// Client file names the launcher would refuse or mishandle, caught before they are published.

#include <QString>

// Why the launcher cannot take this path ("/" between folders), or empty when it can.
QString ClientPathProblem(const QString &relativePath);
