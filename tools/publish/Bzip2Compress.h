#pragma once
// The bzip2 form of update files: one stream, block size 9, as the launcher unpacks it.

#include <QString>

class QIODevice;

// Compresses everything source still holds into target; the error text, or empty when it worked.
QString Bzip2Compress(QIODevice &source, QIODevice &target);
