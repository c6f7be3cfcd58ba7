// Figures of the real program under X: keystroke latency, idle CPU at the
// prompt, start-up time, resident memory, and the time from the closing key
// to the end of the process. Run it through bench/e2e_figures.
#include "tests/support/x_driver.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

double ms_between(steady::time_point a, steady::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

long resident_kib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// User plus system time of the whole process, in clock ticks.
long cpu_ticks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) {
            utime = std::stol(field);
        }
        if (i == 15) {
            stime = std::stol(field);
        }
    }
    return utime + stime;
}

std::vector<std::uint32_t> cell_pixels(x_connection& x, x_window window, int column, int row)
{
    XImage* image = XGetImage(x.display, window, (column - 1) * 8, (row - 1) * 16, 8, 16, AllPlanes, ZPixmap);
    std::vector<std::uint32_t> pixels;
    if (image == nullptr) {
        return pixels;
    }
    for (int y = 0; y < 16; ++y) {
        for (int xx = 0; xx < 8; ++xx) {
            pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, xx, y)) & 0xFFFFFFU);
        }
    }
    XDestroyImage(image);
    return pixels;
}

// Milliseconds from the key press until the cell shows the character.
double keystroke_latency(x_connection& x, x_window window, int column, int row)
{
    const auto before = cell_pixels(x, window, column, row);
    const auto pressed = steady::now();
    press_key(x, XK_1);
    while (ms_between(pressed, steady::now()) < 1000.0) {
        const auto now_pixels = cell_pixels(x, window, column, row);
        // A changed cell that is not only the blinking cursor row.
        bool glyph = false;
        for (int y = 0; y < 16 && !glyph; ++y) {
            if (y == 14) {
                continue;
            }
            for (int xx = 0; xx < 8; ++xx) {
                const std::size_t i = static_cast<std::size_t>(y * 8 + xx);
                if (now_pixels.size() == before.size() && now_pixels[i] != before[i]) {
                    glyph = true;
                    break;
                }
            }
        }
        if (glyph) {
            return ms_between(pressed, steady::now());
        }
    }
    return 1000.0;
}

struct started_program {
    program_run run;
    x_window window = 0;
    double banner_ms = 0.0;
    double second_wait_ms = 0.0;
};

bool start_age(x_connection& x, const std::string& path, started_program& p)
{
    const auto wall = std::chrono::system_clock::now().time_since_epoch();
    const auto wall_ms = std::chrono::duration_cast<std::chrono::milliseconds>(wall).count();
    p.second_wait_ms = static_cast<double>(1000 - wall_ms % 1000);
    const auto spawned = steady::now();
    start_program(p.run, path);
    p.window = find_program_window(x, "Untitled", p.run.pid, 10s);
    if (p.window == 0) {
        return false;
    }
    bring_into_view(x, p.window);
    const auto screen = wait_for_row(x, p.window, 1, "Eletkor kalkulator", 10s);
    p.banner_ms = ms_between(spawned, steady::now());
    return screen[0].rfind("Eletkor kalkulator", 0) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: e2e_probe <age> <minimal_window>\n");
        return 2;
    }
    const std::string age = argv[1];
    x_connection x;
    if (!x) {
        std::fprintf(stderr, "e2e_probe: no X display\n");
        return 1;
    }

    std::vector<double> startup_ms;
    std::vector<double> startup_after_second_ms;
    std::vector<double> latencies;
    std::vector<double> close_ms;
    double cpu_percent = 0.0;
    long age_rss = 0;

    for (int run = 0; run < 5; ++run) {
        started_program p;
        if (!start_age(x, age, p)) {
            std::fprintf(stderr, "e2e_probe: the program did not start\n%s", program_log(p.run).c_str());
            return 1;
        }
        startup_ms.push_back(p.banner_ms);
        startup_after_second_ms.push_back(p.banner_ms - p.second_wait_ms);
        wait_for_row(x, p.window, 3, "? ", 5s);
        if (run == 0) {
            std::this_thread::sleep_for(500ms);
            age_rss = resident_kib(p.run.pid);
            const long ticks_before = cpu_ticks(p.run.pid);
            std::this_thread::sleep_for(10s);
            const long ticks_after = cpu_ticks(p.run.pid);
            cpu_percent = 100.0 * static_cast<double>(ticks_after - ticks_before) /
                          static_cast<double>(sysconf(_SC_CLK_TCK)) / 10.0;
            for (int digit = 0; digit < 30; ++digit) {
                latencies.push_back(keystroke_latency(x, p.window, 3 + digit, 3));
                std::this_thread::sleep_for(50ms);
            }
        } else {
            type_text(x, "1990");
        }
        press_key(x, XK_Return);
        wait_for_row(x, p.window, 5, "? ", 5s);
        type_text(x, "2014");
        press_key(x, XK_Return);
        wait_for_row(x, p.window, 25, "Press any key to continue", 5s);
        std::this_thread::sleep_for(300ms);
        const auto pressed = steady::now();
        press_key(x, XK_space);
        wait_for_end(p.run, 5s);
        close_ms.push_back(ms_between(pressed, steady::now()));
    }

    program_run minimal;
    start_program(minimal, argv[2]);
    const x_window minimal_window = find_program_window(x, "Minimal", -1, 10s);
    std::this_thread::sleep_for(1500ms);
    const long minimal_rss = minimal_window != 0 ? resident_kib(minimal.pid) : -1;
    kill_program(minimal);

    std::printf("keystroke to screen, 30 digits: median %.1f ms, p90 %.1f ms\n", percentile(latencies, 0.5),
                percentile(latencies, 0.9));
    std::printf("CPU while waiting at the prompt, 10 s: %.2f %% of one core\n", cpu_percent);
    std::printf("start-up to the banner on screen: median %.0f ms, %.0f ms after the whole-second wait\n",
                percentile(startup_ms, 0.5), percentile(startup_after_second_ms, 0.5));
    std::printf("resident memory: %ld KiB, minimal freeglut window %ld KiB, ratio %.2f\n", age_rss, minimal_rss,
                minimal_rss > 0 ? static_cast<double>(age_rss) / static_cast<double>(minimal_rss) : 0.0);
    std::printf("closing key to process end: median %.0f ms (%zu runs)\n", percentile(close_ms, 0.5), close_ms.size());
    return 0;
}
