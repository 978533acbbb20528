#pragma once
// Small text helpers shared by the list reader, the update worker, the hosts merge and the chat.
// Positions are 1-based UTF-16 indexes; 0 means "not found".

#include <QString>
#include <QStringList>

// Every occurrence replaced left to right without overlap; an empty search text changes nothing.
QString ReplaceAll(const QString &text, const QString &search, const QString &replacement);

// Boyer-Moore-Horspool with a 256-entry skip table over the low byte of each code unit.
int HorspoolPos(int start, const QString &text, const QString &pattern);

// Non-empty pieces between delimiter characters, last piece first.
QStringList SplitFromEnd(const QString &text, const QString &delimiters);

// Text between the first startMarker and the next endMarker, or the empty text.
QString TextBetween(const QString &startMarker, const QString &text, const QString &endMarker);
