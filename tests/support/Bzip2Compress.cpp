/*
 * Compresses a whole buffer in one call with bzip2's largest block size, and stops the test
 * program through qFatal on any error.
 */
#include "Bzip2Compress.h"

#include <QtGlobal>
#include <bzlib.h>

namespace TestSupport {

QByteArray Bzip2Compress(const QByteArray &data)
{
    // bzip2 never grows data by more than 1% plus 600 bytes.
    QByteArray out(data.size() + data.size() / 100 + 601, Qt::Uninitialized);
    // Goes in as the buffer's capacity and comes back as the compressed length, which truncate
    // then keeps; 1000 input bytes get room for 1611.
    unsigned int outLength = static_cast<unsigned int>(out.size());
    const int result = BZ2_bzBuffToBuffCompress(out.data(), &outLength, const_cast<char *>(data.constData()),
                                                static_cast<unsigned int>(data.size()), 9, 0, 0);
    if (result != BZ_OK)
        qFatal("bzip2 compression failed: %d", result);
    out.truncate(outLength);
    return out;
}

} // namespace TestSupport
