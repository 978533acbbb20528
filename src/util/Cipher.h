#pragma once
// Seals texts to this machine: AES-192 in CFB-8 under the SHA-1 of a key text, Base64 outside.
// The sealed form is the stored form of the accounts and must stay byte-exact.

#include <QString>

// The text's UTF-8 bytes as upper-case hexadecimal digits, two per byte.
QString TextToUtf8Hex(const QString &text);

// Seals plainText under keyText; the result is Base64 with "=" padding.
QString EncryptText(const QString &plainText, const QString &keyText);

// Opens a sealed text; whole Base64 groups only, an odd last byte dropped. Never fails:
// a wrong key gives meaningless characters.
QString DecryptText(const QString &sealedText, const QString &keyText);
