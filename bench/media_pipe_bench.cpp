// A media body through the bounded pipe the media transfers stream with: a writer thread
// pushing in curl-sized pieces, waiting for room when a piece is refused, and a reader taking
// what the browser's pipe would take, beside a plain copy of the same bytes.
#include "platform/media_pipe.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr std::int64_t body_size = 64 << 20;
constexpr std::int64_t capacity = 4 << 20;
constexpr std::int64_t write_piece = 16 << 10;  // what curl hands over at a time
constexpr std::int64_t read_piece = 64 << 10;

void BM_PipeStream(benchmark::State& state) {
    const std::string piece(write_piece, 'x');
    std::string out(read_piece, '\0');
    for (auto _ : state) {
        MediaPipe pipe(capacity);
        std::mutex mutex;
        std::condition_variable room;
        bool has_room = false;
        pipe.on_space([&] {
            std::lock_guard lock(mutex);
            has_room = true;
            room.notify_one();
        });
        std::thread writer([&] {
            for (std::int64_t sent = 0; sent < body_size; sent += write_piece) {
                while (!pipe.try_push(piece.data(), write_piece)) {
                    std::unique_lock lock(mutex);
                    room.wait(lock, [&] { return has_room; });
                    has_room = false;
                }
            }
            pipe.finish(true);
        });
        std::int64_t n;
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
        for (std::int64_t copied = 0; copied < body_size; copied += read_piece) {
            std::memcpy(out.data(), piece.data(), read_piece);
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(state.iterations() * body_size);
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
