#pragma once
// Trimming as lists, language files, message keys and stored accounts need it: every character
// at or below the blank goes (QString::trimmed keeps control characters and drops no-break spaces).

#include <QString>

inline QString TrimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= u' ')
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= u' ')
        --end;
    return text.mid(begin, end - begin);
}
