#include "update/Bzip2Decoder.h"

#include <bzlib.h>

struct Bzip2Decoder::State
{
    bz_stream stream = {};
    bool open = false;  // BZ2_bzDecompressInit done, not yet ended
    bool ended = false; // the last stream opened has reached its end
};

Bzip2Decoder::Bzip2Decoder() : d(std::make_unique<State>()) {}

Bzip2Decoder::~Bzip2Decoder()
{
    if (d->open)
        BZ2_bzDecompressEnd(&d->stream);
}

void Bzip2Decoder::setInput(const char *data, qsizetype size)
{
    d->stream.next_in = const_cast<char *>(data);
    d->stream.avail_in = static_cast<unsigned int>(size);
}

qsizetype Bzip2Decoder::pendingInput() const
{
    return d->stream.avail_in;
}

bool Bzip2Decoder::decode(char *out, qsizetype capacity, qsizetype *produced)
{
    *produced = 0;
    bz_stream &s = d->stream;
    if (d->ended) {
        if (s.avail_in == 0)
            return true;
        // More data after a stream's end must be the next stream.
        BZ2_bzDecompressEnd(&s);
        d->open = false;
        d->ended = false;
    }
    if (!d->open) {
        if (s.avail_in == 0)
            return true;
        char *const nextIn = s.next_in;
        const unsigned int availIn = s.avail_in;
        s = bz_stream{};
        s.next_in = nextIn;
        s.avail_in = availIn;
        if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK)
            return false;
        d->open = true;
    }
    const unsigned int inBefore = s.avail_in;
    s.next_out = out;
    s.avail_out = static_cast<unsigned int>(capacity);
    const int result = BZ2_bzDecompress(&s);
    *produced = capacity - s.avail_out;
    if (result == BZ_STREAM_END) {
        d->ended = true;
        return true;
    }
    // A step that neither reads nor writes would repeat for ever.
    return result == BZ_OK && (s.avail_in != inBefore || *produced > 0 || inBefore == 0);
}

bool Bzip2Decoder::atStreamEnd() const
{
    return d->ended && d->stream.avail_in == 0;
}
