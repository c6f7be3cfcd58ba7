// Text output: a 79-byte line and its line break on the 80 x 25 page, with
// and without the scroll that every line of a full page costs.
#include "runtime/base/conventional_memory.h"
#include "runtime/fonts/fonts.h"
#include "runtime/fonts/palettes.h"
#include "runtime/screen/images.h"
#include "runtime/screen/text_output.h"
#include "runtime/strings/rt_string.h"
#include "tests/support/startup_screen.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

const std::string line_bytes(79, 'x');

void print_line_scrolling(benchmark::State& state)
{
    build_startup_like_screen();
    rt_string* line = string_from_bytes(line_bytes.data(), static_cast<std::int32_t>(line_bytes.size()));
    rt_string* line_end = string_new_lowmem(0, 0);
    // From row 24 on every line break scrolls rows 1 to 24.
    destination_record().cursor_row = 24;
    for (auto _ : state) {
        print_string(line, 0);
        print_string(line_end, 1);
    }
    benchmark::DoNotOptimize(destination_record().pixels[0]);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(print_line_scrolling);

void print_line_without_scroll(benchmark::State& state)
{
    build_startup_like_screen();
    rt_string* line = string_from_bytes(line_bytes.data(), static_cast<std::int32_t>(line_bytes.size()));
    rt_string* line_end = string_new_lowmem(0, 0);
    image_record& page = destination_record();
    for (auto _ : state) {
        page.cursor_row = 1;
        print_string(line, 0);
        print_string(line_end, 1);
    }
    benchmark::DoNotOptimize(page.pixels[0]);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(print_line_without_scroll);

} // namespace
