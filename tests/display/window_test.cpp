// The real window of the runtime, in another process (the window probe),
// under the test run's X server: its pixels, its close button and its buffer
// swaps.
#include "runtime/display/window.h"
#include "runtime/fonts/fonts.h"
#include "runtime/fonts/palettes.h"
#include "tests/display/frame_checks.h"
#include "tests/display/window_probe.h"
#include "tests/support/x_driver.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The probe with a pipe to its standard input and one from its standard
// output.
struct probe_process {
    // Above 0 only while there is a child still to be waited for; the destructor and
    // wait_for_status rely on this.
    pid_t pid = -1;
    int to_probe = -1;
    int from_probe = -1;
    // Output already read from the pipe but not yet returned as a line.
    std::string pending;

    // Also runs when a failed assertion leaves the test early, so no probe outlives its test. The
    // wait after the kill collects the child, which would otherwise stay as a zombie.
    ~probe_process()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (to_probe >= 0) {
            close(to_probe);
        }
        if (from_probe >= 0) {
            close(from_probe);
        }
    }

    bool start()
    {
        int in[2];
        int out[2];
        // Close-on-exec keeps the pipe's own descriptors out of the probe, while the copies dup2
        // makes on 0 and 1 stay open. A probe that inherited the write end of its own input would
        // never see that input end.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            return false;
        }
        pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            execl(AGE_WINDOW_PROBE, AGE_WINDOW_PROBE, static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit leaves without running the exit handlers or
            // flushing the buffers copied from the test process.
            _exit(127);
        }
        // The child's ends are closed here so that reading from_probe reports end of output once
        // the probe is gone.
        close(in[0]);
        close(out[1]);
        to_probe = in[1];
        from_probe = out[0];
        return pid > 0;
    }

    // The newline completes the command for the probe's getline. A failed assertion here returns
    // from this method only; the caller goes on.
    void send(const std::string& command)
    {
        const std::string line = command + "\n";
        ASSERT_EQ(write(to_probe, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }

    // The next output line, or "" when none comes within the limit.
    std::string read_line(std::chrono::milliseconds limit = 10s)
    {
        // The end is fixed once, so output arriving in pieces does not extend the limit.
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            // The buffer is searched before the pipe is read, because one read can bring several
            // lines: after "a\nb\n" the first call returns "a" and the next returns "b" without
            // polling.
            const std::size_t newline = pending.find('\n');
            if (newline != std::string::npos) {
                std::string line = pending.substr(0, newline);
                pending.erase(0, newline + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return "";
            }
            pollfd p{from_probe, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                return "";
            }
            char buffer[256];
            const ssize_t got = read(from_probe, buffer, sizeof buffer);
            // End of output and a read error both give "", the same as running out of time.
            if (got <= 0) {
                return "";
            }
            pending.append(buffer, static_cast<std::size_t>(got));
        }
    }

    // Waits for the probe to end; its exit status, or -1.
    int wait_for_status(std::chrono::milliseconds limit = 10s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                // The process has been collected and its number may be reused, so the destructor
                // must not signal it.
                pid = -1;
                // A death by signal is told apart from an exit as shells do it: signal 9 gives
                // 137.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }
};

// When no answer comes the fields keep their -1, which the loops in the test take as the sign to
// stop.
struct swap_counts {
    std::int64_t callbacks = -1;
    std::int64_t swaps = -1;
    std::int64_t drawings = -1;
};

swap_counts read_counts(probe_process& probe)
{
    probe.send("counts");
    std::istringstream line(probe.read_line());
    std::string word;
    swap_counts counts;
    line >> word >> counts.callbacks >> counts.swaps >> counts.drawings;
    EXPECT_EQ(word, "counts");
    return counts;
}

// The top rows of the page as the frame producer should draw them, as
// 0x00RRGGBB.
std::vector<std::uint32_t> expected_top_rows()
{
    std::uint8_t codes[probe_rows_compared][80];
    std::uint8_t attributes[probe_rows_compared][80];
    // Every cell starts as a space in colour 7 on 0; the printed lines change only codes, the
    // single cells change both.
    std::memset(codes, ' ', sizeof codes);
    std::memset(attributes, 0x07, sizeof attributes);
    for (std::size_t row = 0; row < probe_lines.size(); ++row) {
        const char* line = probe_lines[row];
        for (std::size_t i = 0; line[i] != '\0'; ++i) {
            codes[row][i] = static_cast<std::uint8_t>(line[i]);
        }
    }
    for (std::size_t i = 0; i < probe_cells.size(); ++i) {
        codes[probe_cell_row][i] = probe_cells[i].code;
        attributes[probe_cell_row][i] = probe_cells[i].attribute;
    }
    const auto& palette = palettes.palette_256;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(640 * 16 * probe_rows_compared));
    for (std::int32_t row = 0; row < probe_rows_compared; ++row) {
        for (std::int32_t column = 0; column < 80; ++column) {
            const std::uint8_t a = attributes[row][column];
            // The low four bits of the attribute pick the text colour and the next three the
            // background, so 0x1F is colour 15 on colour 1.
            const auto cell = rendered_glyph(16, codes[row][column], palette[a & 15U], palette[(a >> 4) & 7U]);
            for (std::int32_t y = 0; y < 16; ++y) {
                for (std::int32_t x = 0; x < 8; ++x) {
                    // Cells are 8 by 16 pixels in a 640-pixel row: the top left pixel of row 3,
                    // column 2 is at 48 * 640 + 16 = 30736. The mask drops the alpha byte, which
                    // the comparison also leaves out.
                    pixels[static_cast<std::size_t>((row * 16 + y) * 640 + column * 8 + x)] =
                        cell[static_cast<std::size_t>(y * 8 + x)] & 0xFFFFFFU;
                }
            }
        }
    }
    return pixels;
}

// Returns -1 when the window gave fewer pixels than expected, so a failed capture cannot pass as 0
// differences. Pixels beyond the expected ones, here the rows below the top 64, are ignored.
std::int32_t differing_pixels(const std::vector<std::uint32_t>& window_pixels,
                              const std::vector<std::uint32_t>& expected)
{
    if (window_pixels.size() < expected.size()) {
        return -1;
    }
    std::int32_t differ = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        differ += (window_pixels[i] & 0xFFFFFFU) != expected[i] ? 1 : 0;
    }
    return differ;
}

class window_test : public ::testing::Test {
  protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "no X display";
        }
        // The expected picture is rendered in this process, so it needs its own fonts and palettes
        // besides those of the probe.
        init_font_metrics();
        init_glyph_tables();
        init_palettes();
    }
};

TEST_F(window_test, the_window_shows_the_page_survives_its_close_button_and_swaps_only_for_news)
{
    x_connection x;
    ASSERT_TRUE(x);
    probe_process probe;
    ASSERT_TRUE(probe.start());
    const x_window w = find_program_window(x, default_window_title, probe.pid, 20s);
    ASSERT_NE(w, 0U) << "no window titled Untitled";
    bring_into_view(x, w);
    int width = 0;
    int height = 0;
    read_window_size(x, w, width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 400);

    // The page's top rows, drawn with the 8x16 font and the page palette.
    const std::vector<std::uint32_t> expected = expected_top_rows();
    std::int32_t differ = -1;
    picture_watch watch({probe.pid}, 20s);
    screen_text screen{};
    // The window can appear before the page is drawn in it, so it is captured again until it
    // matches or the watch gives up.
    do {
        const std::vector<std::uint32_t> pixels = window_pixels(x, w, 640, 400);
        differ = differing_pixels(pixels, expected);
        screen = decode_screen(pixels);
    } while (differ != 0 && watch.goes_on(screen[0] + screen[1] + screen[2] + screen[3] + std::to_string(differ)));
    EXPECT_EQ(differ, 0) << "pixels of the top rows that differ from the page: " << watch.why
                         << "; the window shows:" << describe_screen(screen);

    // The close button reaches the runtime and the window stays.
    send_close_request(x, w);
    EXPECT_EQ(probe.read_line(), "close requested");
    EXPECT_TRUE(window_exists(x, w));
    EXPECT_TRUE(process_exists(probe.pid));
    EXPECT_EQ(differing_pixels(window_pixels(x, w, 640, 400), expected), 0);

    // With the producer stopped nothing new arrives: display callbacks,
    // which only wake-ups of the event loop make now, go on and swap nothing.
    probe.send("stop-frames");
    EXPECT_EQ(probe.read_line(), "frames stopped");
    // True once the probe has confirmed the wake-up. That does not mean the display callback has
    // run, so the loops below count callbacks.
    const auto wake = [&probe] {
        probe.send("wake");
        return probe.read_line() == "woken";
    };
    swap_counts settled = read_counts(probe);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // A frame made just before the stop may still be waiting for its swap. The base counts are
    // therefore taken only after at least five more callbacks: starting from 40, at 45 or later.
    while (settled.callbacks >= 0 && std::chrono::steady_clock::now() < deadline && wake()) {
        const swap_counts now = read_counts(probe);
        if (now.callbacks < 0 || now.callbacks >= settled.callbacks + 5) {
            settled = now;
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_GE(settled.callbacks, 0);
    // At least 25 further callbacks must leave swaps and drawings as they were. Both loops share
    // the one deadline of 20 seconds.
    swap_counts later = settled;
    while (later.callbacks >= 0 && later.callbacks < settled.callbacks + 25 &&
           std::chrono::steady_clock::now() < deadline && wake()) {
        std::this_thread::sleep_for(20ms);
        later = read_counts(probe);
    }
    EXPECT_GE(later.callbacks, settled.callbacks + 25);
    EXPECT_EQ(later.swaps, settled.swaps);
    EXPECT_EQ(later.drawings, settled.drawings);
    // Without this, a window that never swapped at all would pass the two comparisons above.
    EXPECT_GT(settled.swaps, 0);

    probe.send("quit");
    EXPECT_EQ(probe.wait_for_status(), 0);
}

} // namespace
