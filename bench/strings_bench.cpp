// The string system and the number forms against the C and C++ library work
// they stand beside. Each benchmark runs its subject and its reference in
// alternating batches, so both see the same machine load, and reports the
// counter `ratio` (subject time / reference time) with both times per call:
//   statement_string_cycle   vs one heap std::string of 40 bytes  (at most 1.0)
//   single_text_typical      vs one snprintf("% .6E")               (at most 2.5)
//   accept_single_4_digits   vs one strtof of the same 4 digits     (at most 3.0)
#include "runtime/base/runtime_alloc.h"
#include "runtime/strings/number_field.h"
#include "runtime/strings/number_text.h"
#include "runtime/strings/rt_string.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int batch = 256;

template <typename body_type> double batch_ns(body_type& body)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < batch; ++i) {
        body();
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double>& values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The machine is shared: the medians of the batch times keep a burst of
// other work from counting against either side.
template <typename subject_type, typename reference_type>
void run_as_ratio(benchmark::State& state, subject_type subject, reference_type reference)
{
    std::vector<double> subject_ns;
    std::vector<double> reference_ns;
    for (auto _ : state) {
        subject_ns.push_back(batch_ns(subject));
        reference_ns.push_back(batch_ns(reference));
    }
    const double subject_median = median(subject_ns) / batch;
    const double reference_median = median(reference_ns) / batch;
    state.counters["ratio"] = subject_median / reference_median;
    state.counters["subject_ns"] = subject_median;
    state.counters["reference_ns"] = reference_median;
}

const char forty_bytes[] = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
static_assert(sizeof forty_bytes - 1 == 40);

// A 40-byte pool temporary made and filled, taken over by a working string,
// and the working string released: what a statement does with its text.
void statement_string_cycle(benchmark::State& state)
{
    reset_runtime_alloc();
    reset_strings();
    run_as_ratio(
        state,
        [] {
            rt_string* working = string_new(0, 0);
            rt_string* text = string_new(40, 1);
            std::memcpy(text->data, forty_bytes, 40);
            string_assign(working, text);
            benchmark::DoNotOptimize(working->data);
            string_free(working);
        },
        [] {
            std::string text(forty_bytes, 40);
            benchmark::DoNotOptimize(text.data());
            benchmark::ClobberMemory();
        });
}
BENCHMARK(statement_string_cycle);

void single_text_of(benchmark::State& state, float value)
{
    reset_runtime_alloc();
    reset_strings();
    volatile float input = value;
    run_as_ratio(
        state,
        [&] {
            rt_string* text = single_text(input);
            benchmark::DoNotOptimize(text->data);
            string_free(text);
        },
        [&] {
            char text[32];
            const int length = std::snprintf(text, sizeof text, "% .6E", static_cast<double>(input));
            benchmark::DoNotOptimize(length);
            benchmark::DoNotOptimize(text);
        });
}

// The age as the program prints it.
void single_text_typical(benchmark::State& state)
{
    single_text_of(state, 34.0F);
}
BENCHMARK(single_text_typical);

// A fraction needs more decimals in its fixed form.
void single_text_fraction(benchmark::State& state)
{
    single_text_of(state, 123.456F);
}
BENCHMARK(single_text_fraction);

void accept_single_4_digits(benchmark::State& state)
{
    char year[] = "1990";
    rt_string field{};
    field.data = reinterpret_cast<std::uint8_t*>(year);
    field.len = 4;
    float target = 0;
    run_as_ratio(
        state,
        [&] {
            benchmark::DoNotOptimize(year);
            const bool accepted = number_field_accept(&field, number_kind::single, &target);
            benchmark::DoNotOptimize(accepted);
            benchmark::DoNotOptimize(target);
        },
        [&] {
            benchmark::DoNotOptimize(year);
            const float value = std::strtof(year, nullptr);
            benchmark::DoNotOptimize(value);
        });
}
BENCHMARK(accept_single_4_digits);

} // namespace
