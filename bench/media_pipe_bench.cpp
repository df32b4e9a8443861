// A media body through the bounded pipe the schemes stream with: a writer thread pushing in
// curl-sized pieces and a reader taking what the browser's pipe would take, beside a plain
// copy of the same bytes.
#include "platform/ui/media_stream.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr qint64 body_size = 64 << 20;
constexpr qint64 capacity = 4 << 20;
constexpr qint64 write_piece = 16 << 10;  // what curl hands over at a time
constexpr qint64 read_piece = 64 << 10;

void BM_PipeStream(benchmark::State& state) {
    const std::string piece(write_piece, 'x');
    std::string out(read_piece, '\0');
    for (auto _ : state) {
        MediaPipe pipe(capacity);
        std::thread writer([&] {
            const auto deadline = MediaPipe::Clock::now() + std::chrono::minutes(1);
            for (qint64 sent = 0; sent < body_size; sent += write_piece) pipe.push(piece.data(), write_piece, deadline);
            pipe.finish(true);
        });
        qint64 n;
        while ((n = pipe.pop(out.data(), read_piece)) != -1)
            if (n == 0) std::this_thread::yield();
        writer.join();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * body_size);
}
BENCHMARK(BM_PipeStream)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same bytes copied once, in the reader's pieces, on one thread.
void BM_PlainCopy(benchmark::State& state) {
    const std::string piece(read_piece, 'x');
    std::string out(read_piece, '\0');
    for (auto _ : state) {
        for (qint64 copied = 0; copied < body_size; copied += read_piece) {
            std::memcpy(out.data(), piece.data(), read_piece);
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(state.iterations() * body_size);
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
