#include "util/TextHelpers.h"

#include <algorithm>

QString ReplaceAll(const QString &text, const QString &search, const QString &replacement)
{
    if (search.isEmpty())
        return text;
    QString result;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(search, from); at >= 0; at = text.indexOf(search, from)) {
        result += QStringView(text).mid(from, at - from);
        result += replacement;
        from = at + search.size();
    }
    result += QStringView(text).mid(from);
    return result;
}

int HorspoolPos(int start, const QString &text, const QString &pattern)
{
    const int m = static_cast<int>(pattern.size());
    if (m == 0)
        return 0;
    const int n = static_cast<int>(text.size());
    // Positions below 1 would read before the text; every occurrence begins at 1 or later anyway.
    start = std::max(start, 1);

    // Indexed by the low byte only: characters sharing it share an entry, which shortens skips
    // but never skips a match. Filled from the end so each entry keeps the last occurrence.
    int skip[256];
    std::fill(std::begin(skip), std::end(skip), m);
    for (int j = m - 1; j >= 1; --j) {
        const int c = pattern[j - 1].unicode() & 0xFF;
        if (skip[c] == m)
            skip[c] = m - j;
    }

    const QChar last = pattern[m - 1];
    for (long long i = static_cast<long long>(start) + m - 1; i <= n;) {
        const QChar t = text[static_cast<qsizetype>(i - 1)];
        if (t != last) {
            i += skip[t.unicode() & 0xFF];
            continue;
        }
        int k = m - 1;
        while (k >= 1 && pattern[k - 1] == text[static_cast<qsizetype>(i - 1 - (m - k))])
            --k;
        if (k == 0)
            return static_cast<int>(i - m + 1);
        ++i;
    }
    return 0;
}

QStringList SplitFromEnd(const QString &text, const QString &delimiters)
{
    QStringList pieces;
    qsizetype end = text.size(); // the remainder is text[0, end)
    for (qsizetype k = text.size() - 1; k >= -1; --k) {
        if (k >= 0 && !delimiters.contains(text[k]))
            continue;
        if (end - k - 1 > 0)
            pieces.append(text.mid(k + 1, end - k - 1));
        end = k;
    }
    return pieces;
}

QString TextBetween(const QString &startMarker, const QString &text, const QString &endMarker)
{
    if (startMarker.isEmpty() || text.isEmpty() || endMarker.isEmpty())
        return {};
    const qsizetype at = text.indexOf(startMarker);
    if (at < 0)
        return {};
    const qsizetype from = at + startMarker.size();
    const qsizetype to = text.indexOf(endMarker, from);
    if (to < 0)
        return {};
    return text.mid(from, to - from);
}
