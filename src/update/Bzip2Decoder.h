#pragma once
// A bzip2 decoder fed piece by piece, so that neither the compressed nor the decoded data has to
// be held whole. Streams that follow one another (as parallel compressors write them) decode as one.

#include <QtGlobal>
#include <memory>

class Bzip2Decoder
{
public:
    Bzip2Decoder();
    ~Bzip2Decoder();
    Bzip2Decoder(const Bzip2Decoder &) = delete;
    Bzip2Decoder &operator=(const Bzip2Decoder &) = delete;

    // The next piece of compressed data; it must stay valid until pendingInput() is 0.
    void setInput(const char *data, qsizetype size);
    qsizetype pendingInput() const;

    // Decodes into out, *produced bytes of it; false on data that is not bzip2. A call that fills
    // out may have more to give without new input.
    bool decode(char *out, qsizetype capacity, qsizetype *produced);

    // True when the input given so far ends exactly where a stream ends.
    bool atStreamEnd() const;

private:
    struct State;
    std::unique_ptr<State> d;
};
