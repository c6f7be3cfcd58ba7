#include "runtime/core/startup.h"
#include "runtime/platform/platform.h"
#include "runtime/strings/rt_string.h"
#include "tests/support/scripted_executable_path.h"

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

class StartUp : public ::testing::Test {
  protected:
    void SetUp() override
    {
        reset_platform();
        reset_startup();
        reset_strings();
    }
    void TearDown() override { reset_platform(); }
};

struct command_line_case {
    std::vector<std::string> arguments; // after the program name
    const char* joined;
};

TEST_F(StartUp, CommandLineJoinsArgumentsWithSingleSpaces)
{
    const command_line_case cases[] = {
        {{}, ""}, {{"x"}, "x"}, {{"x", "y z"}, "x y z"}, {{"x", "y", "z"}, "x y z"}, {{"", "a"}, " a"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> storage{"age"};
        storage.insert(storage.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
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

TEST_F(StartUp, EnvironmentCountIncludesTheTerminatingEntry)
{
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

// A calendar that stays on one second for a few readings, then moves on.
std::deque<std::int64_t> calendar_readings;
std::int64_t calendar_asked_for = -2;
local_clock_time next_local_time;
bool local_time_works = true;

std::int64_t scripted_calendar()
{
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

TEST_F(StartUp, TimeBaseStartsOnTheNextWholeSecond)
{
    // Started at 13:45:10.400: the time base is taken when 13:45:11 begins.
    calendar_readings = {49510, 49510, 49510, 49511};
    next_local_time = {13, 45, 11};
    local_time_works = true;
    platform.calendar_seconds = scripted_calendar;
    platform.local_time = scripted_local_time;
    take_time_base();
    EXPECT_EQ(calendar_asked_for, 49511);
    EXPECT_EQ(startup.midnight_ms, 49511000);
    EXPECT_EQ(calendar_readings.size(), 1U) << "the calendar was read until it changed";
}

TEST_F(StartUp, NoCalendarStartsFromTimeZero)
{
    calendar_readings = {-1};
    next_local_time = {1, 0, 0};
    local_time_works = true;
    platform.calendar_seconds = scripted_calendar;
    platform.local_time = scripted_local_time;
    take_time_base();
    EXPECT_EQ(calendar_asked_for, 0);
    EXPECT_EQ(startup.midnight_ms, 3600000);
}

TEST_F(StartUp, UnconvertibleLocalTimeGivesMidnight)
{
    calendar_readings = {7, 8};
    local_time_works = false;
    platform.calendar_seconds = scripted_calendar;
    platform.local_time = scripted_local_time;
    take_time_base();
    EXPECT_EQ(startup.midnight_ms, 0);
}

TEST(ExecutableDirectory, OnlySlashSeparatesDirectories)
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

std::vector<std::string> directory_changes;

bool recording_change_directory(const char* path)
{
    directory_changes.emplace_back(path);
    return true;
}

TEST_F(StartUp, WorkingDirectoryBecomesTheExecutablesDirectory)
{
    scripted_executable = "/a/b/age";
    directory_changes.clear();
    platform.executable_path = scripted_executable_path;
    platform.change_directory = recording_change_directory;
    change_to_executable_directory();
    EXPECT_EQ(directory_changes, std::vector<std::string>{"/a/b"});
}

TEST_F(StartUp, UnknownExecutablePathGivesNoDirectoryAndNoChange)
{
    directory_changes.clear();
    platform.executable_path = failing_executable_path;
    platform.change_directory = recording_change_directory;
    EXPECT_EQ(executable_directory(), "");
    change_to_executable_directory();
    EXPECT_TRUE(directory_changes.empty());
    platform.executable_path = scripted_executable_path;
    scripted_executable = "/a/b/age";
    EXPECT_EQ(executable_directory(), "/a/b");
}

TEST_F(StartUp, PathWithoutSlashLeavesTheWorkingDirectory)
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

TEST_F(StartUp, RealExecutablePathIsAbsolute)
{
    char buffer[4096];
    const std::int32_t length = platform.executable_path(buffer, sizeof buffer);
    ASSERT_GT(length, 0);
    EXPECT_EQ(buffer[0], '/');
    EXPECT_NE(std::string(buffer).find("core_startup_test"), std::string::npos);
}

} // namespace
