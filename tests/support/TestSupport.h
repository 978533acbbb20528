#pragma once
// Helpers shared by the tests: files in temporary folders, read back as bytes.

#include <QByteArray>
#include <QString>

namespace TestSupport {

QByteArray readAll(const QString &path);
void writeAll(const QString &path, const QByteArray &bytes);

} // namespace TestSupport
