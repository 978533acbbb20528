#pragma once
// SHA-1 of a file's bytes, streamed, as 40 upper-case hexadecimal digits.

#include <QString>
#include <optional>

// No value when the file cannot be opened or read.
std::optional<QString> FileSha1Hex(const QString &path);
