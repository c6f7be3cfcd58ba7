#include "runtime/base/runtime_flags.h"
#include "runtime/core/core_reset.h"
#include "runtime/core/startup.h"
#include "runtime/platform/layer_hooks.h"
#include "runtime/platform/paths.h"
#include "runtime/platform/platform.h"
#include "runtime/strings/rt_string.h"
#include "tests/input/key_driver.h"
#include "tests/support/scripted_executable_path.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::string text_of(const rt_string* s)
{
    return std::string(reinterpret_cast<const char*>(s->data), static_cast<std::size_t>(s->len));
}

class start_up : public ::testing::Test {
  protected:
    void SetUp() override
    {
        reset_platform();
        reset_core_layer();
    }
    void TearDown() override { reset_platform(); }
};

// The hooks start-up fills: a lock indicator change wakes the pacing thread
// (which follows the lock keys and sleeps until something changes), the
// program's lock pool is reached for freed images, and a program without one
// keeps the harmless stand-in.
TEST_F(start_up, the_layer_hooks_wake_the_pacing_thread_and_reach_the_program)
{
    static void* released = nullptr;
    install_layer_hooks({nullptr, [](void* lock) { released = lock; }});
    const std::uint32_t seen = runtime_flags.pacing_wake.count.load();
    layer_hooks.lock_toggles_changed();
    EXPECT_NE(runtime_flags.pacing_wake.count.load(), seen) << "a lock indicator change did not wake the pacing thread";
    int lock = 0;
    layer_hooks.release_lock(&lock);
    EXPECT_EQ(released, &lock);

    // From here on the program has no lock pool: with a null hook installed, release_lock must
    // still be callable, and a crash is the failure.
    reset_core_layer();
    install_layer_hooks({nullptr, nullptr});
    layer_hooks.release_lock(&lock);
    EXPECT_NE(layer_hooks.window_event, nullptr);
    EXPECT_EQ(layer_hooks.window_event(window_event_close, 0, 0), 0) << "the window's close request reached no one";
    EXPECT_NE(runtime_flags.close_requested.load(), 0);
}

struct command_line_case {
    std::vector<std::string> arguments; // after the program name
    const char* joined;
};

TEST_F(start_up, command_line_joins_arguments_with_single_spaces)
{
    // clang-format off
    const command_line_case cases[] = {
        {{}, ""},
        {{"x"}, "x"},
        {{"x", "y z"}, "x y z"},
        {{"x", "y", "z"}, "x y z"},
        {{"", "a"}, " a"},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::vector<std::string> storage{"age"};
        storage.insert(storage.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        argv.reserve(storage.size() + 1);
        for (auto& s : storage) {
            argv.push_back(s.data());
        }
        argv.push_back(nullptr);
        join_command_line(static_cast<int>(storage.size()), argv.data());
        ASSERT_NE(startup.command_line, nullptr);
        EXPECT_EQ(text_of(startup.command_line), c.joined);
        EXPECT_EQ(startup.command_line->is_temp, 0);
    }
}

TEST_F(start_up, environment_count_includes_the_terminating_entry)
{
    // Counted up to the null pointer that ends environ, which the runtime counts too: 30 variables
    // give 31, and 32 once setenv has added a new name.
    std::int32_t entries = 0;
    for (char** e = environ; *e != nullptr; ++e) {
        ++entries;
    }
    count_environment();
    EXPECT_EQ(startup.environment_count, entries + 1);
    ASSERT_EQ(setenv("AGE_STARTUP_TEST_EXTRA", "1", 1), 0);
    count_environment();
    EXPECT_EQ(startup.environment_count, entries + 2);
    unsetenv("AGE_STARTUP_TEST_EXTRA");
}

// A calendar in milliseconds that stays on one second for a few readings,
// then moves on.
std::deque<std::int64_t> calendar_readings;
std::int64_t calendar_asked_for = -2;
std::int32_t calendar_reads = 0;
local_clock_time next_local_time;
bool local_time_works = true;

// The last reading stays in the queue and is repeated on further calls, so front() is valid as
// long as the test supplied at least one.
std::int64_t scripted_calendar()
{
    ++calendar_reads;
    const std::int64_t value = calendar_readings.front();
    if (calendar_readings.size() > 1) {
        calendar_readings.pop_front();
    }
    return value;
}

bool scripted_local_time(std::int64_t seconds, local_clock_time* out)
{
    calendar_asked_for = seconds;
    *out = next_local_time;
    return local_time_works;
}

TEST_F(start_up, time_base_starts_on_the_next_whole_second)
{
    // Just before 13:45:11: the time base is taken when 13:45:11 begins.
    calendar_readings = {49510997, 49510998, 49510999, 49511000};
    next_local_time = {13, 45, 11};
    local_time_works = true;
    platform.calendar_ms = scripted_calendar;
    platform.local_time = scripted_local_time;
    take_time_base();
    EXPECT_EQ(calendar_asked_for, 49511);
    // 13:45:11 is 46800 + 2700 + 11 = 49511 seconds after midnight, here in milliseconds.
    EXPECT_EQ(startup.midnight_ms, 49511000);
    EXPECT_EQ(calendar_readings.size(), 1U) << "the calendar was read until it changed";
}

// A calendar that runs with the real clock from just before a whole second.
std::chrono::steady_clock::time_point running_calendar_start;

std::int64_t running_calendar()
{
    ++calendar_reads;
    const auto elapsed = std::chrono::steady_clock::now() - running_calendar_start;
    return 49510980 + std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

TEST_F(start_up, the_wait_for_the_next_second_sleeps_instead_of_spinning)
{
    next_local_time = {13, 45, 11};
    local_time_works = true;
    calendar_reads = 0;
    // Set right before the call: the clock starts 20 ms short of second 49511, and if they were
    // over by the first reading, the wait would aim at 49512.
    running_calendar_start = std::chrono::steady_clock::now();
    platform.calendar_ms = running_calendar;
    platform.local_time = scripted_local_time;
    take_time_base();
    EXPECT_EQ(calendar_asked_for, 49511);
    // One reading, one sleep to the boundary, one reading after it (another
    // when the sleep ended a little early); a spinning wait reads thousands
    // of times in 20 ms.
    EXPECT_LE(calendar_reads, 4);
}

// A reading of -1 means there is no calendar. Second 0 is then converted like any other, so a
// local time of 1:00:00 gives 3600000 and not 0.
TEST_F(start_up, no_calendar_starts_from_time_zero)
{
    calendar_readings = {-1};
    next_local_time = {1, 0, 0};
    local_time_works = true;
    platform.calendar_ms = scripted_calendar;
    platform.local_time = scripted_local_time;
    take_time_base();
    EXPECT_EQ(calendar_asked_for, 0);
    EXPECT_EQ(startup.midnight_ms, 3600000);
}

TEST_F(start_up, unconvertible_local_time_gives_midnight)
{
    calendar_readings = {7999, 8000};
    local_time_works = false;
    platform.calendar_ms = scripted_calendar;
    platform.local_time = scripted_local_time;
    take_time_base();
    EXPECT_EQ(startup.midnight_ms, 0);
}

// A backslash is an ordinary character here, and a path without a slash comes back whole, not
// empty. "/age" keeps its slash, since that is the root's name.
TEST(executable_directory, only_slash_separates_directories)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/games/age", "/opt/games"},
        {"/a/b/age", "/a/b"},
        {"/age", "/"},
        {"relative/age", "relative"},
        {"C:\\games\\age.exe", "C:\\games\\age.exe"},
        {"age", "age"},
    };
    for (const auto& [path, directory] : cases) {
        EXPECT_EQ(directory_of_executable(path), directory) << path;
    }
}

// Windows' rules: a backslash or a slash ends a directory, a drive's colon
// stays with its letter, and a root keeps its separator.
TEST(executable_directory, windows_paths_cut_at_a_separator_or_after_a_drive)
{
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\games\\age.exe", "C:\\games"},
        {"C:/games/age.exe", "C:/games"},
        {"C:\\age.exe", "C:\\"},
        {"C:age.exe", "C:"},
        {"\\\\server\\share\\age.exe", "\\\\server\\share\\"},
        {"\\\\server\\share\\games\\age.exe", "\\\\server\\share\\games"},
        {"age.exe", "age.exe"},
    };
    platform.paths = &windows_paths;
    for (const auto& [path, directory] : cases) {
        EXPECT_EQ(directory_of_executable(path), directory) << path;
    }
    reset_platform();
}

std::vector<std::string> directory_changes;

bool recording_change_directory(const char* path)
{
    directory_changes.emplace_back(path);
    return true;
}

TEST_F(start_up, working_directory_becomes_the_executables_directory)
{
    scripted_executable = "/a/b/age";
    directory_changes.clear();
    platform.executable_path = scripted_executable_path;
    platform.change_directory = recording_change_directory;
    change_to_executable_directory();
    EXPECT_EQ(directory_changes, std::vector<std::string>{"/a/b"});
}

TEST_F(start_up, unknown_executable_path_gives_no_directory_and_no_change)
{
    directory_changes.clear();
    platform.executable_path = failing_executable_path;
    platform.change_directory = recording_change_directory;
    EXPECT_EQ(executable_directory(), "");
    change_to_executable_directory();
    EXPECT_TRUE(directory_changes.empty());
    // The failure must not be remembered: once the platform can name the executable, the next call
    // gives its directory.
    platform.executable_path = scripted_executable_path;
    scripted_executable = "/a/b/age";
    EXPECT_EQ(executable_directory(), "/a/b");
}

// change_directory is not scripted here. The directory of a path without a slash is the path
// itself, so no directory of this name may exist where the test runs.
TEST_F(start_up, path_without_slash_leaves_the_working_directory)
{
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    scripted_executable = "age-startup-test-no-such-directory";
    platform.executable_path = scripted_executable_path;
    change_to_executable_directory();
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);
}

// Nothing is scripted here, so the test binary's own name must contain startup_test.
TEST_F(start_up, real_executable_path_is_absolute)
{
    char buffer[4096];
    const std::int32_t length = platform.executable_path(buffer, sizeof buffer);
    ASSERT_GT(length, 0);
    EXPECT_EQ(buffer[0], '/');
    EXPECT_NE(std::string(buffer).find("startup_test"), std::string::npos);
}

std::int32_t (*platform_thread_start)(void (*)()) = nullptr;

// Thread starts that fail from the nth on, with the error of a process
// that has no memory left for a stack.
std::int32_t thread_starts_before_failure = 0;

std::int32_t failing_thread_start(void (*entry)())
{
    // The count drops on every call, also below zero, so after the first failure later starts fail
    // too. With 2, the first two calls start threads and the third returns EAGAIN.
    if (thread_starts_before_failure-- > 0) {
        return platform_thread_start(entry);
    }
    return EAGAIN;
}

std::int64_t no_calendar()
{
    return -1;
}

// Must not return: when the timer or pacing thread fails to start, this program is already
// running, and the failure has to be what ends the process.
void idle_program()
{
    for (;;) {
        sleep_ms(100);
    }
}

void no_window(int, char**)
{
}

// The whole start-up with thread starts failing after started successes.
void start_up_with_failing_threads(std::int32_t started)
{
    reset_platform();
    // Saved after the reset and before the replacement; saved later, it would hold
    // failing_thread_start, which would then call itself.
    platform_thread_start = platform.start_thread;
    thread_starts_before_failure = started;
    platform.start_thread = failing_thread_start;
    platform.calendar_ms = no_calendar;
    static char name[] = "startup_test";
    static char* argv[] = {name, nullptr};
    static_init_runtime();
    static_init_program_module();
    startup.run_window = no_window;
    runtime_main(1, argv, {idle_program, nullptr});
}

// The key states the operating system reports at launch, by virtual key.
struct launch_key_state {
    std::int32_t virtual_key;
    std::uint16_t state;
};
std::vector<launch_key_state> launch_key_states;

std::uint16_t scripted_launch_key_state(std::int32_t virtual_key)
{
    for (const auto& k : launch_key_states) {
        if (k.virtual_key == virtual_key) {
            return k.state;
        }
    }
    return 0;
}

// Modifier keys held down and locks on when the program starts are held
// keys from the start, the locks first, and the flag bytes say so; the
// sampling leaves no key hit and no key in the BIOS buffer. A lock counts
// when it is on, a modifier when it is down.
TEST_F(start_up, keys_down_or_on_at_launch_are_held_from_the_start)
{
    constexpr std::uint16_t down = key_state_down;
    constexpr std::uint16_t on = key_state_toggled;
    struct launch_case {
        const char* name;
        std::vector<launch_key_state> states;
        std::vector<std::int32_t> held;
        keyboard_flag_bytes flags;
    };
    const launch_case cases[] = {
        {"nothing down or on", {}, {}, {0x00, 0x00, 0x10}},
        {"left Shift held", {{vk_left_shift, down}}, {key_left_shift}, {0x02, 0x00, 0x10}},
        {"right Shift held", {{vk_right_shift, down}}, {key_right_shift}, {0x01, 0x00, 0x10}},
        {"left Ctrl held", {{vk_left_control, down}}, {key_left_ctrl}, {0x04, 0x01, 0x10}},
        {"right Ctrl held", {{vk_right_control, down}}, {key_right_ctrl}, {0x04, 0x00, 0x11}},
        {"left Alt held", {{vk_left_alt, down}}, {key_left_alt}, {0x08, 0x02, 0x10}},
        {"right Alt held", {{vk_right_alt, down}}, {key_right_alt}, {0x08, 0x00, 0x12}},
        {"Caps Lock on", {{vk_caps_lock, on}}, {key_caps_lock}, {0x40, 0x00, 0x10}},
        {"Num Lock on", {{vk_num_lock, on}}, {key_num_lock}, {0x20, 0x00, 0x10}},
        {"Scroll Lock on", {{vk_scroll_lock, on}}, {key_scroll_lock_state}, {0x10, 0x00, 0x10}},
        // The Scroll Lock key pressed turns its lock on, as any press does.
        {"Scroll Lock held, off",
         {{vk_scroll_lock, down}},
         {key_scroll_lock, key_scroll_lock_state},
         {0x10, 0x10, 0x10}},
        {"a lock held down but off does not count", {{vk_caps_lock, down}, {vk_num_lock, down}}, {}, {0, 0, 0x10}},
        {"a modifier that is only toggled does not count", {{vk_left_shift, on}, {vk_right_alt, on}}, {}, {0, 0, 0x10}},
        {"Shift and Ctrl held, Caps and Num Lock on",
         {{vk_num_lock, on}, {vk_caps_lock, on}, {vk_left_control, down | on}, {vk_right_shift, down}},
         {key_caps_lock, key_num_lock, key_right_shift, key_left_ctrl},
         {0x65, 0x01, 0x10}},
        {"Ctrl held and Num Lock on",
         {{vk_right_control, down}, {vk_num_lock, on}},
         {key_num_lock, key_right_ctrl},
         {0x24, 0x00, 0x11}},
        {"Ctrl and Scroll Lock held",
         {{vk_left_control, down}, {vk_scroll_lock, down}},
         {key_scroll_lock, key_scroll_lock_state, key_left_ctrl},
         {0x14, 0x11, 0x10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_core_layer();
        launch_key_states = c.states;
        platform.key_state = scripted_launch_key_state;
        sample_keyboard();
        settle_key_stores();
        EXPECT_EQ(held_codes(), c.held);
        EXPECT_EQ(flag_bytes(), c.flags);
        EXPECT_TRUE(key_hit_entries().empty()) << describe(key_hit_entries());
        EXPECT_TRUE(bios_entries().empty()) << describe(bios_entries());
        // Nothing sampled is a key pressed now: a lock that is on with Ctrl
        // held (Ctrl+Num Lock is Pause) does not hold the program.
        EXPECT_EQ(runtime_flags.paused.load(), 0);
        EXPECT_EQ(runtime_flags.exit_requested.load(), 0);
        // The A key pressed now is pressed with the held modifiers: Ctrl+A
        // is 1, Alt+A the extended key of the A key's scan code.
        play(typed('a'));
        const bool ctrl = (c.flags.flags_1 & 0x04) != 0;
        const bool alt = (c.flags.flags_1 & 0x08) != 0;
        const std::uint8_t character = alt ? 0 : ctrl ? 1 : 'a';
        EXPECT_EQ(bios_entries(), (std::vector<bios_entry>{{character, 0x1E}})) << describe(bios_entries());
    }
}

TEST(start_up_DeathTest, a_thread_that_cannot_be_started_ends_with_status_one_and_names_it)
{
    // This style runs the test binary afresh for each child, so runtime_main meets no threads or
    // state left by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The number is how many starts succeed first, so the table also fixes the order of the
    // threads. The messages are regular expressions, hence the escaped dot, and contain the C
    // library's English text for EAGAIN.
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "The signal thread cannot be started: Resource temporarily unavailable\\.\n"},
        {1, "The program thread cannot be started: Resource temporarily unavailable\\.\n"},
        {2, "The timer thread cannot be started: Resource temporarily unavailable\\.\n"},
        {3, "The pacing thread cannot be started: Resource temporarily unavailable\\.\n"},
    };
    for (const auto& [started, message] : cases) {
        EXPECT_EXIT(start_up_with_failing_threads(started), ::testing::ExitedWithCode(1), message)
            << started << " threads started";
    }
}

} // namespace
