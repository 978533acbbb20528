// Throughput of the hot paths of an update run and of the message table.

#include "lang/DefaultMessages.h"
#include "lang/TextMessages.h"
#include "update/Bzip2Decoder.h"
#include "util/FileDigest.h"
#include "util/TextHelpers.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <bzlib.h>

namespace {

// Builds the benchmark input in alternating 4096-byte blocks: even blocks (i / 4096 even) cycle
// through 23 letters and odd blocks hold random bytes; for example i = 100 gives 'a' + 100 % 23 =
// 'i', and i = 4096 falls in block 1, which is random.
QByteArray sampleData(qsizetype size)
{
    // Half random, half repetitive: compresses like game data rather than like noise.
    QByteArray data(size, Qt::Uninitialized);
    // A fixed seed gives every run the same bytes, so timings from different runs compare.
    QRandomGenerator generator(42);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = (i / 4096) % 2 ? char(generator.generate() & 0xFF) : char('a' + i % 23);
    return data;
}

QByteArray compress(const QByteArray &data)
{
    // Sized to the bzip2 buffer-to-buffer bound of input plus 1% plus 600 bytes; for 16 MiB that
    // is 16777216 + 167772 + 600.
    QByteArray out(data.size() + data.size() / 100 + 600, Qt::Uninitialized);
    // Goes in as the buffer's capacity and comes back as the compressed length, which the resize
    // below keeps.
    unsigned int outSize = unsigned(out.size());
    // Block size 9 (900 k), no verbosity and the default work factor.
    BZ2_bzBuffToBuffCompress(out.data(), &outSize, const_cast<char *>(data.constData()),
                             unsigned(data.size()), 9, 0, 0);
    out.resize(outSize);
    return out;
}

// The 64 MiB file is written once before the timed loop, so each iteration times only the hash,
// which reads the file again from its path.
void FileSha1(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.bin"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(sampleData(state.range(0)));
    file.close();
    for (auto _ : state)
        benchmark::DoNotOptimize(FileSha1Hex(path));
    // Byte counts make the report show throughput rather than time alone.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(FileSha1)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

void Bzip2Decode(benchmark::State &state)
{
    // Compression happens once, outside the timing; only decoding is measured.
    const QByteArray packed = compress(sampleData(state.range(0)));
    QByteArray block(65536, Qt::Uninitialized);
    for (auto _ : state) {
        // A new decoder each iteration makes every pass decode the stream from its start.
        Bzip2Decoder decoder;
        qsizetype offset = 0;
        bool more = true;
        while (more) {
            // Input is fed in chunks of at most 128 KiB, and only once the decoder has used up the
            // previous one; output is drained 64 KiB at a time.
            if (decoder.pendingInput() == 0 && offset < packed.size()) {
                const qsizetype chunk = std::min<qsizetype>(131072, packed.size() - offset);
                decoder.setInput(packed.constData() + offset, chunk);
                offset += chunk;
            }
            qsizetype produced = 0;
            if (!decoder.decode(block.data(), block.size(), &produced))
                state.SkipWithError("decode failed");
            // The loop ends on the first call that produces nothing while no input is pending and
            // none is left to feed.
            more = produced > 0 || decoder.pendingInput() > 0 || offset < packed.size();
        }
    }
    // Counts decoded bytes (16 MiB per pass), not compressed ones.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(Bzip2Decode)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

void HostsLineSearch(benchmark::State &state)
{
    // A large hosts file as blockers ship them, searched for one host per line.
    QStringList lines;
    for (int i = 0; i < 20000; ++i)
        lines << QStringLiteral("0.0.0.0 ads%1.tracker-network.example").arg(i);
    // The host occurs in none of the 20000 lines, so every search is a miss.
    const QString host = QStringLiteral("login.stonehold.example");
    for (auto _ : state) {
        int found = 0;
        for (const QString &line : lines)
            found += HorspoolPos(1, line, host) > 0;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(HostsLineSearch)->Unit(benchmark::kMicrosecond);

void MessageLookup(benchmark::State &state)
{
    // Fills the table with 40 entries; the timed key is the 38th, at index 37, so each lookup's
    // scan passes 37 entries before it matches.
    LoadDefaultMessages();
    const QString key = QStringLiteral("rsRegUsernameIsNotAvailable");
    for (auto _ : state)
        benchmark::DoNotOptimize(Msg(key));
}
BENCHMARK(MessageLookup);

} // namespace

// Supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();
