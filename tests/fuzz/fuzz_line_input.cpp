// Random one- and two-byte keys (Backspace, Tab, quotes, commas, control
// codes, long runs of one character) typed into line_input on the start-up
// text page, for numeric and string variables. After every key: the
// accepted line passes the field rules, the variable of its last field holds
// that field's value, the page shows the prompt and the accepted line and
// nothing after it, and the cursor stands right after the line.
#include "runtime/base/conventional_memory.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/fonts/fonts.h"
#include "runtime/fonts/palettes.h"
#include "runtime/input/key_stores.h"
#include "runtime/input/keyboard.h"
#include "runtime/input/line_input.h"
#include "runtime/screen/images.h"
#include "runtime/screen/text_output.h"
#include "runtime/strings/number_field.h"
#include "runtime/strings/rt_string.h"
#include "tests/support/startup_screen.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The invariant checks run after every key; keeping the fuzzer's coverage
// tracing out of them leaves its time for the code under test.
#define AGE_UNTRACED __attribute__((no_sanitize("coverage")))

namespace {

constexpr std::uint32_t type_string = input_type_string;
constexpr std::uint32_t type_fixed = input_type_string | 0x80000000U; // marks a fixed-length string here

struct variable_set {
    std::int32_t n;
    std::uint32_t types[2];
};
constexpr std::array<variable_set, 13> variable_sets{{
    {1, {input_type_single, 0}},
    {1, {input_type_floating | 64, 0}},
    {1, {16, 0}},
    {1, {32 | input_type_not_written, 0}},
    {1, {input_type_unsigned | 8, 0}},
    {1, {64, 0}},
    {1, {type_string, 0}},
    {1, {type_fixed, 0}},
    {1, {type_string | input_type_whole_line, 0}},
    {2, {input_type_single, type_string}},
    {2, {32, input_type_floating | 64}},
    {1, {input_type_floating | 256, 0}},
    {2, {input_type_unsigned | 32, input_type_unsigned | 64}},
}};

// Extended keys, each giving a two-byte BIOS entry.
constexpr std::array<std::int32_t, 14> two_byte_keys{0x3B00, 0x4400, 0x8500, 0x4700, 0x4800, 0x4900, 0x4B00,
                                                     0x4D00, 0x4F00, 0x5000, 0x5100, 0x5200, 0x5300, 0x8600};

constexpr std::uint8_t initial_byte = 0x5A;
constexpr std::int32_t fixed_length = 5;

struct fuzz_state {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
    std::int32_t repeat_left = 0;
    // Keys one input may still type: a refusal redraws the whole line, so
    // inputs of many long runs would otherwise take seconds each.
    std::int32_t keys_left = 1000;
    std::uint8_t repeat_key = 0;
    const variable_set* set = nullptr;
    alignas(16) std::uint8_t numbers[2][16] = {};
    std::uint8_t fixed_storage[fixed_length] = {};
    rt_string* strings[2] = {};
    bool line_done = false;
};

fuzz_state fuzz;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void type_key(std::int32_t code)
{
    key_press(code);
    key_release(code);
}

// Puts keys into the ring up to and including one that line input acts on;
// Enter when the input is used up.
void feed_keys()
{
    auto& z = fuzz;
    for (int pushed = 0; pushed < 14; ++pushed) {
        if (--z.keys_left < 0) {
            z.at = z.size;
            z.repeat_left = 0;
        }
        if (z.repeat_left > 0) {
            z.repeat_left -= 1;
            type_key(z.repeat_key);
            return;
        }
        if (z.at >= z.size) {
            type_key(13);
            return;
        }
        const std::uint8_t b = z.data[z.at++];
        if (b == 0xFF && z.at < z.size) {
            z.repeat_key = z.data[z.at++];
            if (z.repeat_key == 7 || z.repeat_key == 13) {
                z.repeat_key = 'x';
            }
            z.repeat_left = 300;
            continue;
        }
        if (b >= 0xF0 && b < 0xFF) {
            type_key(two_byte_keys[(b - 0xF0) % two_byte_keys.size()]);
            continue; // line input ignores it and reads on
        }
        // The bell pauses the output for 250 ms; a fuzzer cannot wait.
        type_key(b == 7 ? 'e' : b);
        return;
    }
    type_key('0');
}

number_kind kind_of(std::uint32_t type)
{
    const std::uint32_t width = type & input_type_width_mask;
    if ((type & input_type_floating) != 0) {
        return width == 32 ? number_kind::single : width == 64 ? number_kind::double_precision : number_kind::extended;
    }
    const bool u = (type & input_type_unsigned) != 0;
    switch (width) {
    case 8:
        return u ? number_kind::uint8 : number_kind::int8;
    case 16:
        return u ? number_kind::uint16 : number_kind::int16;
    case 32:
        return u ? number_kind::uint32 : number_kind::int32;
    default:
        return u ? number_kind::uint64 : number_kind::int64;
    }
}

AGE_UNTRACED void check_variable(std::int32_t index, const std::uint8_t* field_bytes, std::int32_t field_length)
{
    auto& z = fuzz;
    const std::uint32_t type = z.set->types[index - 1];
    if ((type & input_type_string) != 0) {
        const rt_string* s = z.strings[index - 1];
        if (type == type_fixed) {
            if (field_length > fixed_length) {
                fail("fixed-length field longer than its variable");
            }
            for (std::int32_t i = 0; i < fixed_length; ++i) {
                if (s->data[i] != (i < field_length ? field_bytes[i] : ' ')) {
                    fail("fixed-length variable differs from its field");
                }
            }
        } else if (s->len != field_length || std::memcmp(s->data, field_bytes, static_cast<std::size_t>(s->len)) != 0) {
            fail("string variable differs from its field");
        }
        return;
    }
    std::uint8_t text[256];
    std::memcpy(text, field_bytes, static_cast<std::size_t>(field_length));
    rt_string field{};
    field.data = text;
    field.len = field_length;
    alignas(16) std::uint8_t value[16] = {};
    const number_kind kind = kind_of(type);
    if (!number_field_accept(&field, kind, value)) {
        fail("the accepted line's field is refused");
    }
    const std::uint8_t* variable = z.numbers[index - 1];
    const auto bytes = static_cast<std::size_t>(number_kind_bytes(kind));
    if ((type & input_type_not_written) != 0) {
        for (std::size_t i = 0; i < bytes; ++i) {
            if (variable[i] != initial_byte) {
                fail("a never-written variable was written");
            }
        }
    } else if (std::memcmp(variable, value, bytes) != 0) {
        fail("numeric variable differs from its field");
    }
}

AGE_UNTRACED std::uint8_t cell_at(const image_record& page, std::int32_t column, std::int32_t row)
{
    return page.pixels[((row - 1) * page.width + column - 1) * 2];
}

// The prompt's row onwards: the accepted line, then blanks; the cursor just
// after the line, with the deferred break when it ends in the last column.
AGE_UNTRACED void check_page(const rt_string* line)
{
    const auto& li = line_editor;
    const image_record& page = destination_record();
    const std::int32_t width = page.width;
    const std::int32_t first = li.entry_column - 1;
    for (std::int32_t p = first; p < 4 * width; ++p) {
        const std::int32_t i = p - first;
        const std::uint8_t expected = i < line->len ? line->data[i] : ' ';
        if (cell_at(page, p % width + 1, li.entry_row + p / width) != expected) {
            fail("the page does not show the accepted line");
        }
    }
    std::int32_t column = li.entry_column;
    std::int32_t row = li.entry_row;
    std::uint8_t pending = 0;
    if (line->len > 0) {
        const std::int32_t end = first + line->len;
        pending = end % width == 0 ? 1 : 0;
        column = pending != 0 ? width : end % width + 1;
        row = li.entry_row + end / width - pending;
    }
    if (page.cursor_column < 1 || page.cursor_column > width || page.cursor_row < 1 || page.cursor_row > page.height) {
        fail("cursor outside the page");
    }
    if (page.cursor_column != column || page.cursor_row != row || page.pending_newline != pending) {
        fail("cursor not right after the accepted line");
    }
}

AGE_UNTRACED void after_check()
{
    const auto& li = line_editor;
    const rt_string* line = li.accepted;
    if (line->len > line_input_max_length) {
        fail("accepted line longer than 255 bytes");
    }
    last_field f;
    if (!split_last_field(line->data, line->len, li.variable_count, li.whole_line != 0, &f)) {
        fail("the accepted line does not split");
    }
    check_variable(f.index, line->data + f.start, f.length);
    check_page(line);
    if (runtime_flags.pending_error.load() != 0) {
        fail("line input raised an error");
    }
    if (bios_key_count() == 0) {
        feed_keys();
    }
}

void set_up_variables()
{
    auto& z = fuzz;
    auto& li = line_editor;
    for (std::int32_t i = 0; i < z.set->n; ++i) {
        const std::uint32_t type = z.set->types[i];
        std::memset(z.numbers[i], initial_byte, sizeof z.numbers[i]);
        void* target = z.numbers[i];
        if (type == type_fixed) {
            std::memset(z.fixed_storage, 'o', sizeof z.fixed_storage);
            z.strings[i] = string_new_fixed(z.fixed_storage, fixed_length, 0);
            target = z.strings[i];
        } else if ((type & input_type_string) != 0) {
            z.strings[i] = string_new(0, 0);
            string_assign(z.strings[i], string_from_cstr("old"));
            target = z.strings[i];
        }
        li.input_types[static_cast<std::size_t>(i + 1)] = type & ~0x80000000U;
        li.input_targets[static_cast<std::size_t>(i + 1)] = target;
    }
}

void release_variables()
{
    auto& z = fuzz;
    for (rt_string*& s : z.strings) {
        if (s != nullptr) {
            string_free(s);
            s = nullptr;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    build_startup_like_screen();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    reset_runtime_flags();
    reset_keyboard();
    auto& z = fuzz;
    z = fuzz_state{};
    z.data = data;
    z.size = size;
    z.at = 1;
    z.set = &variable_sets[data[0] % variable_sets.size()];
    auto& li = line_editor;
    li.key_wait_ms = 0;
    li.after_check = after_check;
    // One statement per Enter in the input, each on a cleared page.
    do {
        clear_screen(0, 0, 1);
        print_string(string_from_cstr("? "), 0);
        set_up_variables();
        line_input(z.set->n, 1);
        release_variables();
        temp_cleanup(1, 0);
    } while (z.at < z.size || z.repeat_left > 0);
    // Gives back held_keys, so every input frees what it allocated.
    reset_keyboard();
    return 0;
}
