#include "util/CodePage.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {
const char *const CodePageName = "windows-1251";
}

QString DecodeCodePage(const QByteArray &bytes)
{
    QStringDecoder decoder(CodePageName);
    return decoder.decode(bytes);
}

QByteArray EncodeCodePage(const QString &text)
{
    QStringEncoder encoder(CodePageName);
    return encoder.encode(text);
}

QString DecodeUtf8OrCodePage(const QByteArray &bytes)
{
    // Stateless, so that a multi-byte sequence cut off at the end counts as an error too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? DecodeCodePage(bytes) : text;
}
