// The frame producer on the 80 x 25 start-up page, each run as a ratio to a
// memcpy of one 640 x 400 x 4 frame measured in the same process: a run that
// finds nothing changed, a run after one cell changed, and a full redraw.
// The counter x_memcpy is the ratio.
#include "runtime/base/conventional_memory.h"
#include "runtime/base/shared_memory.h"
#include "runtime/display/frame_producer.h"
#include "runtime/fonts/fonts.h"
#include "runtime/fonts/palettes.h"
#include "runtime/screen/images.h"
#include "runtime/strings/rt_string.h"
#include "tests/support/startup_screen.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t frame_bytes = 640 * 400 * 4;

// The screen as start-up builds it, with a page full of text.
void build_screen()
{
    build_startup_like_screen();
    reset_frame_producer();
    image_record& page = image_at(images.visible_page.load());
    for (std::int32_t i = 0; i < 80 * 25; ++i) {
        shared_store_cell(page.pixels + i * 2, static_cast<std::uint8_t>(33 + i % 90),
                          static_cast<std::uint8_t>(i % 127));
    }
}

// Nanoseconds of one frame memcpy: the fastest of several batches, timed
// again before each benchmark so that both sides see the same machine.
double memcpy_frame_ns()
{
    static std::vector<std::uint8_t> from(frame_bytes, 1);
    static std::vector<std::uint8_t> to(frame_bytes, 2);
    double fastest = 0;
    for (int b = 0; b < 15; ++b) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i) {
            from[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + b);
            std::memcpy(to.data(), from.data(), frame_bytes);
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        }
        const double ns =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / 20;
        fastest = b == 0 || ns < fastest ? ns : fastest;
    }
    return fastest;
}

// Runs body per iteration and reports its time as a multiple of the memcpy.
template <typename body_type> void run_as_ratio(benchmark::State& state, body_type body)
{
    const double reference = memcpy_frame_ns();
    double total_ns = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        body();
        total_ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["x_memcpy"] = total_ns / static_cast<double>(state.iterations()) / reference;
    state.counters["memcpy_ns"] = reference;
}

void frame_memcpy(benchmark::State& state)
{
    std::vector<std::uint8_t> from(frame_bytes, 1);
    std::vector<std::uint8_t> to(frame_bytes, 2);
    run_as_ratio(state, [&] {
        std::memcpy(to.data(), from.data(), frame_bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    });
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame_bytes));
}
BENCHMARK(frame_memcpy);

void produce_nothing_changed(benchmark::State& state)
{
    build_screen();
    produce_frame();
    run_as_ratio(state, [] { produce_frame(); });
    benchmark::DoNotOptimize(frame_producer.latest_frame_serial.load());
}
BENCHMARK(produce_nothing_changed);

void produce_one_cell_changed(benchmark::State& state)
{
    build_screen();
    produce_frame();
    std::uint8_t* cell = image_at(images.visible_page.load()).pixels + (12 * 80 + 40) * 2;
    std::uint8_t code = 0;
    run_as_ratio(state, [&] {
        shared_store_cell(cell, ++code, 0x1E);
        produce_frame();
    });
    benchmark::DoNotOptimize(frame_producer.latest_frame_serial.load());
}
BENCHMARK(produce_one_cell_changed);

void produce_full_redraw(benchmark::State& state)
{
    build_screen();
    produce_frame();
    run_as_ratio(state, [] {
        note_page_change();
        produce_frame();
    });
    benchmark::DoNotOptimize(frame_producer.latest_frame_serial.load());
}
BENCHMARK(produce_full_redraw);

} // namespace
