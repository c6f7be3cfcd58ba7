/*
 * Turns error numbers into either a recorded error or the end of the process. raise_error looks in
 * the fatal table first: a match shows its box and never returns, while other numbers go into
 * runtime_flags as the pending error with a checkpoint request. The program thread picks that up
 * at its next checkpoint, and the text and caption functions here supply the wording of the box.
 */
#include "runtime/base/errors.h"

#include "runtime/base/runtime_flags.h"
#include "runtime/platform/message_box.h"
#include "runtime/platform/platform.h"

#include <array>
#include <cstdio>

errors_record errors;

namespace {

struct error_text {
    std::uint32_t number;
    const char* text;
};

// Numbers in the fatal table, such as 11 and 257, have no row here, so error_message answers
// "Unprintable error" for them.
constexpr auto error_messages = std::to_array<error_text>({
    {1, "NEXT without FOR"},
    {2, "Syntax error"},
    {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {8, "Label not defined"},
    {9, "Subscript out of range"},
    {10, "Duplicate definition"},
    {12, "Illegal in direct mode"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {16, "String formula too complex"},
    {17, "Cannot continue"},
    {18, "Function not defined"},
    {19, "No RESUME"},
    {20, "RESUME without error"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {26, "FOR without NEXT"},
    {27, "Out of paper"},
    {29, "WHILE without WEND"},
    {30, "WEND without WHILE"},
    {33, "Duplicate label"},
    {35, "Subprogram not defined"},
    {37, "Argument-count mismatch"},
    {38, "Array not defined"},
    {40, "Variable required"},
    {50, "FIELD overflow"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {56, "FIELD statement active"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {69, "Communication-buffer overflow"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {73, "Feature unavailable"},
    {74, "Rename across disks"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {258, "Invalid handle"},
    {300, "Memory region out of range"},
    {301, "Invalid size"},
    {302, "Source memory region out of range"},
    {303, "Destination memory region out of range"},
    {304, "Source and destination memory regions out of range"},
    {305, "Source memory has been freed"},
    {306, "Destination memory has been freed"},
    {307, "Memory already freed"},
    {308, "Memory has been freed"},
    {309, "Memory not initialized"},
    {310, "Source memory not initialized"},
    {311, "Destination memory not initialized"},
    {312, "Source and destination memory not initialized"},
    {313, "Source and destination memory have been freed"},
});
static_assert(error_messages.size() == 68);

// A range of numbers, both ends included, that shares one text and caption.
struct fatal_error {
    std::int32_t first;
    std::int32_t last;
    const char* text;
    const char* caption; // null: "Critical Error #" and the number less 500
};

// find_fatal takes the first match, so the ranges must not overlap. The last row covers the
// critical_ constants of the header.
constexpr auto fatal_errors = std::to_array<fatal_error>({
    {11, 11, "Division by zero", "Critical Error"},
    {256, 256, "Out of stack space", "Critical Error"},
    {257, 257, "Out of memory", "Critical Error #1"},
    {259, 259, "Cannot find dynamic library file", "Critical Error"},
    {260, 261, "Sub/Function does not exist in dynamic library", "Critical Error"},
    {262, 262, "Function unavailable in NIMBA", "Critical Error"},
    {263, 263, "Paths/Filename illegal in NIMBA", "Critical Error"},
    {270, 270, "_GL command called outside of SUB _GL's scope", "Critical Error"},
    {271, 271, "END/SYSTEM called within SUB _GL's scope", "Critical Error"},
    {502, 518, "Out of memory", nullptr},
});
static_assert(fatal_errors.size() == 10);

// These numbers are not in the fatal table: raise_error records them like ordinary errors and
// returns to its caller.
constexpr std::uint32_t first_critical = 300;
constexpr std::uint32_t last_critical = 313;

const fatal_error* find_fatal(std::int32_t n)
{
    for (const auto& row : fatal_errors) {
        if (n >= row.first && n <= row.last) {
            return &row;
        }
    }
    return nullptr;
}

// Because this never returns, code after raise_error with a fatal number, such as the null return
// in memory_lock_take, is not reached.
[[noreturn]] void show_fatal(std::int32_t n, const fatal_error& row)
{
    char caption[32];
    if (row.caption != nullptr) {
        std::snprintf(caption, sizeof caption, "%s", row.caption);
    } else {
        // For example, critical_lock_pool is 506 and gives "Critical Error #6". The highest
        // number, 518, gives 18 characters, which fit the buffer.
        std::snprintf(caption, sizeof caption, "Critical Error #%d", n - 500);
    }
    message_box(row.text, caption, box_system_modal | box_ok);
    // The exit code is 0 even though an error ended the process.
    end_process(0);
}

} // namespace

void reset_errors()
{
    errors = errors_record{};
}

const char* error_message(std::uint32_t n)
{
    for (const auto& row : error_messages) {
        if (row.number == n) {
            return row.text;
        }
    }
    return "Unprintable error";
}

bool is_critical_error(std::uint32_t n)
{
    return n >= first_critical && n <= last_critical;
}

bool is_fatal_error(std::int32_t n)
{
    return find_fatal(n) != nullptr;
}

std::string error_box_text(std::uint32_t n, std::int32_t line)
{
    std::string text = "Line:";
    // The line is printed unsigned, so -1 would appear as 4294967295.
    text += std::to_string(static_cast<std::uint32_t>(line));
    text += '\n';
    text += error_message(n);
    // A critical error offers no choice to go on, so the question is left out.
    if (!is_critical_error(n)) {
        text += "\nContinue?";
    }
    return text;
}

std::string error_box_caption(std::uint32_t n)
{
    std::string caption = is_critical_error(n) ? "Critical Error #" : "Unhandled Error #";
    caption += std::to_string(n);
    return caption;
}

void raise_error(std::int32_t n)
{
    // Checked before the pending error, so a fatal number ends the process even while another
    // error waits.
    if (const fatal_error* row = find_fatal(n)) {
        show_fatal(n, *row);
    }
    auto& f = runtime_flags;
    // Zero means that no error is pending, so it can't be stored as a number; zero and negative
    // values become 5.
    const auto number = static_cast<std::uint32_t>(n <= 0 ? error_illegal_function_call : n);
    // The exchange succeeds only while pending_error still equals this zero; otherwise the new
    // number is dropped.
    std::uint32_t none = 0;
    // Only the first error is kept; two first errors on different threads
    // leave either one recorded.
    if (f.pending_error.compare_exchange_strong(none, number)) {
        // Set after the number is stored, so a thread that sees the request also finds the error.
        f.checkpoint_requested.store(1);
    }
}
