// The keypad's decimal key under keyboard layouts that make it type a comma:
// the real program under the test run's X server, its layout switched with
// setxkbmap, typed at with XTest and read back from the window's pixels.
#include "tests/e2e/program_texts.h"
#include "tests/support/x_driver.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines macros such as None and Bool.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The output of a shell command, "" when it fails.
std::string command_output(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
        out += buffer.data();
    }
    return pclose(pipe) == 0 ? out : std::string();
}

// The value of one "name: value" line of setxkbmap -query.
std::string query_field(const std::string& query, const std::string& name)
{
    const std::string start = name + ":";
    std::size_t at = query.find(start);
    if (at == std::string::npos || (at != 0 && query[at - 1] != '\n')) {
        return "";
    }
    at = query.find_first_not_of(' ', at + start.size());
    return query.substr(at, query.find('\n', at) - at);
}

// The setxkbmap arguments that bring back the layout that -query shows.
std::string restoring_arguments(const std::string& query)
{
    std::string arguments = "-rules '" + query_field(query, "rules") + "' -model '" + query_field(query, "model") +
                            "' -layout '" + query_field(query, "layout") + "' -variant '" +
                            query_field(query, "variant") + "' -option ''";
    const std::string options = query_field(query, "options");
    if (!options.empty()) {
        arguments += " -option '" + options + "'";
    }
    return arguments;
}

unsigned int num_lock_mask(Display* d)
{
    return XkbKeysymToModifiers(d, XK_Num_Lock);
}

// The symbol the keypad's decimal key gives with Num Lock on, as the server's
// keymap has it now.
KeySym keypad_decimal_symbol(Display* d)
{
    XkbStateRec state{};
    XkbGetState(d, XkbUseCoreKbd, &state);
    KeySym symbol = NoSymbol;
    unsigned int consumed = 0;
    XkbLookupKeySym(d, XKeysymToKeycode(d, XK_KP_Delete),
                    XkbBuildCoreState(num_lock_mask(d), static_cast<unsigned int>(state.group)), &consumed, &symbol);
    return symbol;
}

struct layout_case {
    const char* name;
    const char* layout;
    // What the decimal key gives there with Num Lock on.
    KeySym layout_symbol;
};

void PrintTo(const layout_case& c, std::ostream* out)
{
    *out << "layout " << c.layout;
}

class keypad_under_layout : public ::testing::TestWithParam<layout_case> {
  protected:
    x_connection x;
    std::string saved_layout;
    program_run run;
    x_window window = 0;

    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr || !x) {
            GTEST_SKIP() << "needs an X display";
        }
        saved_layout = command_output("setxkbmap -query");
        ASSERT_FALSE(saved_layout.empty()) << "setxkbmap cannot read the layout";
        ASSERT_EQ(std::system(("setxkbmap " + std::string(GetParam().layout)).c_str()), 0);
        XSync(x.display, False);
    }

    void TearDown() override
    {
        if (run.pid > 0 && !run.ended) {
            kill_program(run);
        }
        if (!saved_layout.empty()) {
            set_num_lock(false);
            EXPECT_EQ(std::system(("setxkbmap " + restoring_arguments(saved_layout)).c_str()), 0);
        }
    }

    void set_num_lock(bool on)
    {
        const unsigned int mask = num_lock_mask(x.display);
        XkbLockModifiers(x.display, XkbUseCoreKbd, mask, on ? mask : 0);
        XSync(x.display, False);
    }

    void start_and_wait_for_prompt()
    {
        start_program(run, tested_program(AGE_PROGRAM));
        window = find_program_window(x, default_window_title, run.pid, appear_limit);
        ASSERT_NE(window, 0U) << program_log(run);
        bring_into_view(x, window);
        wait_for_row(x, window, 3, "? ", screen_limit);
    }

    std::string line_after(const std::vector<unsigned long>& keys, const std::string& expected)
    {
        for (const unsigned long key : keys) {
            press_key(x, key);
        }
        return right_trimmed(wait_for_row(x, window, 3, expected, screen_limit)[2]);
    }
};

TEST_P(keypad_under_layout, with_num_lock_the_decimal_key_types_a_point)
{
    set_num_lock(true);
    ASSERT_EQ(keypad_decimal_symbol(x.display), GetParam().layout_symbol) << "the layout is not in force";
    start_and_wait_for_prompt();
    // KP_Delete names the key; with Num Lock on it gives the layout's symbol.
    EXPECT_EQ(line_after({XK_KP_1, XK_KP_9, XK_KP_9, XK_KP_0, XK_KP_Delete, XK_KP_5}, "? 1990.5"), "? 1990.5");
}

TEST_P(keypad_under_layout, without_num_lock_the_decimal_key_types_nothing)
{
    set_num_lock(false);
    start_and_wait_for_prompt();
    EXPECT_EQ(line_after({XK_1, XK_9, XK_KP_Delete, XK_5}, "? 195"), "? 195");
}

constexpr layout_case layout_cases[] = {
    {"hungarian", "hu", XK_KP_Separator},
    {"us", "us", XK_KP_Decimal},
};

INSTANTIATE_TEST_SUITE_P(layouts, keypad_under_layout, ::testing::ValuesIn(layout_cases),
                         [](const ::testing::TestParamInfo<layout_case>& param_info) { return param_info.param.name; });

} // namespace
