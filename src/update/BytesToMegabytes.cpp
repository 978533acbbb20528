/*
 * Formats a byte count as megabytes rounded to tenths, ties to even, using only integer
 * arithmetic.
 */
#include "update/BytesToMegabytes.h"

QString BytesToMegabytes(qint64 bytes, const QLocale &locale)
{
    // Whole tenths of a megabyte, rounded in integers so that halves are exact.
    constexpr quint64 Megabyte = 1048576;
    const bool negative = bytes < 0;
    // Subtracting from 0 in unsigned arithmetic works even for the minimum qint64, where negation
    // would overflow.
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(bytes) : static_cast<quint64>(bytes);
    quint64 tenths = magnitude / Megabyte * 10;
    const quint64 remainder = magnitude % Megabyte * 10;
    tenths += remainder / Megabyte;
    const quint64 rest = remainder % Megabyte;
    if (2 * rest > Megabyte || (2 * rest == Megabyte && tenths % 2 == 1))
        ++tenths;

    QString text = QString::number(tenths / 10);
    if (tenths % 10 != 0)
        text += locale.decimalPoint() + QString::number(tenths % 10);
    // A negative value that rounds to 0 prints "0", not "-0".
    return negative && tenths != 0 ? u'-' + text : text;
}
