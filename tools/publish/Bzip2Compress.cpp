/*
 * Streams one source device through a libbzip2 compressor into a target device in 1 MiB pieces,
 * returning error text on the first failure. Input is read only when the compressor has consumed
 * the previous piece, and end of input switches the stream to finishing mode.
 */
#include "Bzip2Compress.h"

#include <QByteArray>
#include <QIODevice>
#include <QScopeGuard>
#include <bzlib.h>

namespace {
constexpr int BlockSize100k = 9;
constexpr qsizetype ChunkBytes = 1024 * 1024;
} // namespace

QString Bzip2Compress(QIODevice &source, QIODevice &target)
{
    bz_stream stream{};
    if (const int rc = BZ2_bzCompressInit(&stream, BlockSize100k, 0, 0); rc != BZ_OK)
        return QStringLiteral("the bzip2 compressor did not start (error %1)").arg(rc);
    // Frees the compressor state on every return, error or not.
    const auto end = qScopeGuard([&stream] { BZ2_bzCompressEnd(&stream); });

    QByteArray in(ChunkBytes, Qt::Uninitialized);
    QByteArray out(ChunkBytes, Qt::Uninitialized);
    bool sourceDone = false;
    for (;;) {
        if (stream.avail_in == 0 && !sourceDone) {
            const qint64 got = source.read(in.data(), in.size());
            if (got < 0)
                return QStringLiteral("cannot read: %1").arg(source.errorString());
            // A zero-byte read marks the end; from then on every call asks the compressor to
            // finish.
            sourceDone = got == 0;
            stream.next_in = in.data();
            stream.avail_in = static_cast<unsigned>(got);
        }
        stream.next_out = out.data();
        stream.avail_out = static_cast<unsigned>(out.size());
        const int rc = BZ2_bzCompress(&stream, sourceDone ? BZ_FINISH : BZ_RUN);
        if (rc != BZ_RUN_OK && rc != BZ_FINISH_OK && rc != BZ_STREAM_END)
            return QStringLiteral("bzip2 compression failed (error %1)").arg(rc);
        const qint64 produced = out.size() - stream.avail_out;
        if (produced > 0 && target.write(out.constData(), produced) != produced)
            return QStringLiteral("cannot write: %1").arg(target.errorString());
        // Finishing can take several rounds when the remaining output exceeds one buffer; only
        // BZ_STREAM_END ends the loop.
        if (rc == BZ_STREAM_END)
            return {};
    }
}
