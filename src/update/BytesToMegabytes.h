#pragma once
// The update size as the player reads it: megabytes to one decimal, such as "1.5".

#include <QLocale>
#include <QString>

// bytes / 1048576 rounded to one decimal with exact halves to the even digit, in the shortest
// form ("0", "1.5", "12") with the locale's decimal separator and no digit grouping.
QString BytesToMegabytes(qint64 bytes, const QLocale &locale = QLocale::system());
