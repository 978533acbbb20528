#pragma once
// The 8-bit code page that stands for the system's ("windows-1251": the texts are Russian).

#include <QByteArray>
#include <QString>

QString DecodeCodePage(const QByteArray &bytes);
QByteArray EncodeCodePage(const QString &text);

// UTF-8 when the bytes are valid UTF-8, the code page otherwise (ASCII reads the same).
QString DecodeUtf8OrCodePage(const QByteArray &bytes);
