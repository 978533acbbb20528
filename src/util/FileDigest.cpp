/*
 * Computes a file's SHA-1 through OpenSSL's EVP interface, reading the file in 64 KiB chunks so
 * memory stays bounded whatever the file's size.
 */
#include "util/FileDigest.h"

#include <QByteArray>
#include <QFile>
#include <memory>
#include <openssl/evp.h>

std::optional<QString> FileSha1Hex(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;

    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1)
        return std::nullopt;

    // Update files can be large; only one chunk is held at a time.
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(chunk.data(), chunk.size());
        // A read error yields no value rather than a digest of the bytes read so far; 0 marks the
        // end of the file.
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        if (EVP_DigestUpdate(ctx.get(), chunk.constData(), static_cast<size_t>(got)) != 1)
            return std::nullopt;
    }

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
        return std::nullopt;
    // SHA-1 gives 20 bytes, so the hex text is 40 upper-case digits.
    const QByteArray bytes(reinterpret_cast<const char *>(digest), static_cast<qsizetype>(length));
    return QString::fromLatin1(bytes.toHex().toUpper());
}
