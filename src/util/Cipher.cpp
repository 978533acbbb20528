#include "util/Cipher.h"

#include <QByteArray>
#include <climits>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace {

constexpr int KeySize = 24; // AES-192: the SHA-1 digest and four zero bytes
constexpr int BlockSize = 16;

// Byte order fixed by the stored format, whatever the host's.
QByteArray Utf16LeBytes(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        bytes.append(static_cast<char>(unit & 0xFF));
        bytes.append(static_cast<char>(unit >> 8));
    }
    return bytes;
}

QString FromUtf16LeBytes(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size() / 2);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const auto low = static_cast<unsigned char>(bytes[i]);
        const auto high = static_cast<unsigned char>(bytes[i + 1]);
        text.append(QChar(static_cast<char16_t>(low | (high << 8))));
    }
    return text;
}

// Runs input through AES-192-CFB8 under the key derived from keyText. The IV is the encryption of
// a zero block, so it depends on the key only and sealing the same text twice gives the same result.
// False only when OpenSSL itself fails (out of memory).
bool Cfb8(const QString &keyText, bool encrypt, const QByteArray &input, QByteArray &output)
{
    if (input.size() > INT_MAX)
        return false;
    const QByteArray keyBytes = Utf16LeBytes(keyText);
    unsigned char key[KeySize] = {};
    unsigned char iv[BlockSize] = {};
    const unsigned char zeroBlock[BlockSize] = {};
    unsigned int digestLength = 0;
    int length = 0;

    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    bool ok = ctx != nullptr && EVP_Digest(keyBytes.constData(), static_cast<size_t>(keyBytes.size()), key,
                                           &digestLength, EVP_sha1(), nullptr) == 1;
    ok = ok && EVP_EncryptInit_ex(ctx, EVP_aes_192_ecb(), nullptr, key, nullptr) == 1 &&
         EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
         EVP_EncryptUpdate(ctx, iv, &length, zeroBlock, BlockSize) == 1 && length == BlockSize;
    ok = ok && EVP_CIPHER_CTX_reset(ctx) == 1 &&
         EVP_CipherInit_ex(ctx, EVP_aes_192_cfb8(), nullptr, key, iv, encrypt ? 1 : 0) == 1;
    if (ok) {
        output.resize(input.size());
        ok = EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char *>(output.data()), &length,
                              reinterpret_cast<const unsigned char *>(input.constData()),
                              static_cast<int>(input.size())) == 1 &&
             length == input.size();
    }

    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(iv, sizeof iv);
    EVP_CIPHER_CTX_free(ctx); // cleanses the expanded key schedule
    if (!ok)
        output.clear();
    return ok;
}

int Base64Value(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'A' && u <= u'Z')
        return u - u'A';
    if (u >= u'a' && u <= u'z')
        return u - u'a' + 26;
    if (u >= u'0' && u <= u'9')
        return u - u'0' + 52;
    if (u == u'+')
        return 62;
    if (u == u'/')
        return 63;
    return 0; // "=" and anything foreign count as zero bits
}

// Whole groups of four only; a sealed text cut short still opens to its leading characters.
QByteArray DecodeBase64Groups(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (qsizetype g = 0; g + 4 <= text.size(); g += 4) {
        const int v0 = Base64Value(text[g]);
        const int v1 = Base64Value(text[g + 1]);
        const int v2 = Base64Value(text[g + 2]);
        const int v3 = Base64Value(text[g + 3]);
        bytes.append(static_cast<char>((v0 << 2) | (v1 >> 4)));
        if (text[g + 2] == u'=')
            continue;
        bytes.append(static_cast<char>(((v1 & 0x0F) << 4) | (v2 >> 2)));
        if (text[g + 3] == u'=')
            continue;
        bytes.append(static_cast<char>(((v2 & 0x03) << 6) | v3));
    }
    return bytes;
}

} // namespace

QString TextToUtf8Hex(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toHex().toUpper());
}

QString EncryptText(const QString &plainText, const QString &keyText)
{
    QByteArray plain = Utf16LeBytes(plainText);
    QByteArray sealed;
    Cfb8(keyText, true, plain, sealed);
    OPENSSL_cleanse(plain.data(), static_cast<size_t>(plain.size()));
    return QString::fromLatin1(sealed.toBase64());
}

QString DecryptText(const QString &sealedText, const QString &keyText)
{
    QByteArray sealed = DecodeBase64Groups(sealedText);
    if (sealed.size() % 2 != 0)
        sealed.chop(1);
    QByteArray plain;
    Cfb8(keyText, false, sealed, plain);
    const QString text = FromUtf16LeBytes(plain);
    OPENSSL_cleanse(plain.data(), static_cast<size_t>(plain.size()));
    return text;
}
