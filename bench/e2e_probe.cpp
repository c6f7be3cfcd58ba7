// Figures of the real program under X: keystroke latency, idle CPU and
// wake-ups at the prompt (per thread), start-up time, resident memory, and
// the time from the closing key to the end of the process. Run it through
// bench/e2e_figures.
#include "tests/support/x_driver.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

constexpr int program_runs = 5;
constexpr auto idle_window = 10s;
// Random gaps between key presses: wider than three 33 ms frames, so the
// presses fall on every point of the frame cycle.
constexpr double random_gap_min_ms = 150.0;
constexpr double random_gap_width_ms = 100.0;
// The fixed gap starts when the digit shows, so every press lands at the
// same point of the frame cycle.
constexpr auto fixed_gap = 50ms;
constexpr double key_limit_ms = 1000.0;

struct probe_options {
    std::string age;
    std::string minimal_window;
    std::uint32_t seed = 1;
    int keys_per_prompt = 30;
    bool poll_pixels = false;
    pid_t server_pid = -1;
};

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

double maximum(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

// xorshift32: the same gaps from the same seed with every standard library.
struct gap_generator {
    std::uint32_t state;

    explicit gap_generator(std::uint32_t seed) : state(seed != 0 ? seed : 1) {}
    std::chrono::microseconds next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const double unit = static_cast<double>(state) / 4294967296.0;
        return std::chrono::microseconds(static_cast<long>((random_gap_min_ms + random_gap_width_ms * unit) * 1000.0));
    }
};

std::string read_file(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What the kernel counted for one thread so far.
struct thread_sample {
    pid_t tid = 0;
    std::string name;
    double cpu_ms = 0.0;
    long voluntary_switches = 0;
    long involuntary_switches = 0;
};

// The number after key in a /proc status text; -1 when key is missing.
long status_field(const std::string& status, const char* key)
{
    const std::size_t at = status.find(key);
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + std::strlen(key));
}

long resident_kib(pid_t pid)
{
    return status_field(read_file("/proc/" + std::to_string(pid) + "/status"), "\nVmRSS:");
}

// Run time of a thread: schedstat counts nanoseconds; stat's utime+stime
// (clock ticks of 10 ms) only where schedstat is missing.
double thread_cpu_ms(const std::string& task)
{
    const std::string schedstat = read_file(task + "/schedstat");
    if (!schedstat.empty()) {
        return static_cast<double>(std::strtoull(schedstat.c_str(), nullptr, 10)) / 1e6;
    }
    const std::string stat = read_file(task + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return 0.0;
    }
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) {
            ticks += std::stol(field);
        }
    }
    return 1000.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::vector<thread_sample> sample_threads(pid_t pid)
{
    std::vector<thread_sample> threads;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) {
        return threads;
    }
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
            continue;
        }
        const std::string task = tasks + "/" + entry->d_name;
        thread_sample t;
        t.tid = static_cast<pid_t>(std::atol(entry->d_name));
        t.name = read_file(task + "/comm");
        if (!t.name.empty() && t.name.back() == '\n') {
            t.name.pop_back();
        }
        t.cpu_ms = thread_cpu_ms(task);
        const std::string status = read_file(task + "/status");
        t.voluntary_switches = status_field(status, "\nvoluntary_ctxt_switches:");
        t.involuntary_switches = status_field(status, "\nnonvoluntary_ctxt_switches:");
        threads.push_back(t);
    }
    closedir(dir);
    std::sort(threads.begin(), threads.end(),
              [](const thread_sample& a, const thread_sample& b) { return a.tid < b.tid; });
    return threads;
}

// One thread's share of a window: CPU in % of one core, context switches a
// second.
struct thread_share {
    pid_t tid = 0;
    std::string name;
    double cpu_percent = 0.0;
    double wakeups = 0.0;
    double involuntary = 0.0;
};

// Threads present at the end of the window; one that started inside it
// counts from zero.
std::vector<thread_share> thread_shares(const std::vector<thread_sample>& before,
                                        const std::vector<thread_sample>& after, double seconds)
{
    std::vector<thread_share> shares;
    for (const thread_sample& a : after) {
        thread_sample b;
        for (const thread_sample& candidate : before) {
            if (candidate.tid == a.tid) {
                b = candidate;
            }
        }
        thread_share s;
        s.tid = a.tid;
        s.name = a.name;
        s.cpu_percent = (a.cpu_ms - b.cpu_ms) / seconds / 10.0;
        const long involuntary = a.involuntary_switches - b.involuntary_switches;
        s.wakeups = static_cast<double>(a.voluntary_switches - b.voluntary_switches + involuntary) / seconds;
        s.involuntary = static_cast<double>(involuntary) / seconds;
        shares.push_back(s);
    }
    return shares;
}

thread_share total_share(const std::vector<thread_share>& shares)
{
    thread_share total;
    for (const thread_share& s : shares) {
        total.cpu_percent += s.cpu_percent;
        total.wakeups += s.wakeups;
        total.involuntary += s.involuntary;
    }
    return total;
}

// Name without its trailing digits, so a driver's numbered worker pool
// reads as one group.
std::string pool_name(const std::string& name)
{
    std::size_t end = name.size();
    while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9') {
        --end;
    }
    return end == name.size() ? name : name.substr(0, end) + "*";
}

// One line per busy thread of the program's own name (they are unnamed, so
// the start order tells them apart), one for the others of that name, one
// per pool of numbered threads.
void print_thread_shares(const std::vector<thread_share>& shares, pid_t pid)
{
    std::string own_name;
    for (const thread_share& s : shares) {
        if (s.tid == pid) {
            own_name = s.name;
        }
    }
    std::vector<std::pair<std::string, std::vector<thread_share>>> groups;
    int own_index = 0;
    for (const thread_share& s : shares) {
        std::string label;
        if (s.tid == pid) {
            label = s.name + " main thread";
        } else if (s.name == own_name && s.cpu_percent == 0.0 && s.wakeups == 0.0) {
            label = s.name + " threads asleep all along";
        } else if (s.name == own_name) {
            label = s.name + " thread " + std::to_string(++own_index) + " started";
        } else {
            label = pool_name(s.name);
        }
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == label; });
        if (group == groups.end()) {
            groups.push_back({label, {}});
            group = groups.end() - 1;
        }
        group->second.push_back(s);
    }
    for (const auto& [label, members] : groups) {
        const thread_share sum = total_share(members);
        std::string tids = std::to_string(members.front().tid);
        if (members.size() > 1) {
            tids += ".." + std::to_string(members.back().tid) + ", " + std::to_string(members.size()) + " threads";
        }
        std::printf("  %-28s (%s): %5.2f %% of one core, %6.1f wake-ups/s (%.1f involuntary)\n", label.c_str(),
                    tids.c_str(), sum.cpu_percent, sum.wakeups, sum.involuntary);
    }
}

double process_cpu_ms(pid_t pid)
{
    double sum = 0.0;
    for (const thread_sample& t : sample_threads(pid)) {
        sum += t.cpu_ms;
    }
    return sum;
}

using cell = std::vector<std::uint32_t>;

cell cell_pixels(x_connection& x, x_window window, int column, int row)
{
    XImage* image = XGetImage(x.display, window, (column - 1) * 8, (row - 1) * 16, 8, 16, AllPlanes, ZPixmap);
    cell pixels;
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

// A changed glyph, not only the blinking cursor row.
bool glyph_changed(const cell& before, const cell& now)
{
    if (before.size() != now.size() || before.empty()) {
        return false;
    }
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (i / 8 != 14 && now[i] != before[i]) {
            return true;
        }
    }
    return false;
}

// Damage reports of the program's window: the probe sleeps until the X
// server has drawn into it instead of reading pixels in a loop, which on two
// cores would take one of them from the program.
struct damage_watch {
    int event_base = 0;
    Damage damage = 0;
};

bool start_damage_watch(x_connection& x, x_window window, damage_watch& watch)
{
    int error_base = 0;
    if (XDamageQueryExtension(x.display, &watch.event_base, &error_base) == 0) {
        return false;
    }
    watch.damage = XDamageCreate(x.display, window, XDamageReportNonEmpty);
    XSync(x.display, False);
    return true;
}

void stop_damage_watch(x_connection& x, damage_watch& watch)
{
    if (watch.damage != 0) {
        XDamageDestroy(x.display, watch.damage);
        XSync(x.display, False);
        watch.damage = 0;
    }
}

bool take_damage_event(x_connection& x, const damage_watch& watch)
{
    XEvent event{};
    return XCheckTypedEvent(x.display, watch.event_base + XDamageNotify, &event) != 0;
}

// Waits for the window's next damage report; false at the deadline.
bool wait_for_damage(x_connection& x, const damage_watch& watch, steady::time_point deadline)
{
    for (;;) {
        if (take_damage_event(x, watch)) {
            return true;
        }
        const double left = ms_between(steady::now(), deadline);
        if (left <= 0.0) {
            return false;
        }
        pollfd p{ConnectionNumber(x.display), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left) + 1);
    }
}

// Empties the damage region, with no report of an older frame left behind.
void clear_damage(x_connection& x, const damage_watch& watch)
{
    do {
        XDamageSubtract(x.display, watch.damage, None, None);
        XSync(x.display, False);
    } while (take_damage_event(x, watch));
}

// Milliseconds from the key press until the cell shows the character, or
// key_limit_ms when it does not.
double keystroke_latency(x_connection& x, x_window window, const damage_watch* watch, int column, int row)
{
    if (watch != nullptr) {
        clear_damage(x, *watch);
    }
    const cell before = cell_pixels(x, window, column, row);
    const auto pressed = steady::now();
    press_key(x, XK_1);
    const auto deadline = pressed + std::chrono::milliseconds(static_cast<long>(key_limit_ms));
    while (steady::now() < deadline) {
        if (watch == nullptr) {
            if (glyph_changed(before, cell_pixels(x, window, column, row))) {
                return ms_between(pressed, steady::now());
            }
            continue;
        }
        if (!wait_for_damage(x, *watch, deadline)) {
            break;
        }
        const auto reported = steady::now();
        XDamageSubtract(x.display, watch->damage, None, None);
        if (glyph_changed(before, cell_pixels(x, window, column, row))) {
            // A report queued behind the read means a later frame may be
            // the one that changed the cell.
            return ms_between(pressed, take_damage_event(x, *watch) ? steady::now() : reported);
        }
    }
    return key_limit_ms;
}

enum class gap_kind { random, fixed };

struct key_figures {
    std::vector<double> random;
    std::vector<double> fixed;
    int missed = 0;
};

// Types keys_per_prompt digits after the prompt on row, measuring each.
void measure_keys(x_connection& x, x_window window, const damage_watch* watch, int row, gap_kind kind,
                  gap_generator& gaps, int keys, key_figures& figures)
{
    auto next_press = steady::now() + (kind == gap_kind::random ? gaps.next() : fixed_gap);
    for (int digit = 0; digit < keys; ++digit) {
        std::this_thread::sleep_until(next_press);
        const auto pressed = steady::now();
        const double ms = keystroke_latency(x, window, watch, 3 + digit, row);
        if (ms >= key_limit_ms) {
            ++figures.missed;
        } else {
            (kind == gap_kind::random ? figures.random : figures.fixed).push_back(ms);
        }
        next_press = kind == gap_kind::random ? pressed + gaps.next() : steady::now() + fixed_gap;
    }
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

bool parse_options(int argc, char** argv, probe_options& o)
{
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--seed" && has_value) {
            o.seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (a == "--keys" && has_value) {
            o.keys_per_prompt = std::atoi(argv[++i]);
        } else if (a == "--server-pid" && has_value) {
            o.server_pid = static_cast<pid_t>(std::atol(argv[++i]));
        } else if (a == "--poll") {
            o.poll_pixels = true;
        } else if (!a.empty() && a[0] != '-') {
            paths.push_back(a);
        } else {
            return false;
        }
    }
    // Digits past 38 would overflow the single-precision field and be refused.
    if (paths.size() != 2 || o.keys_per_prompt < 1 || o.keys_per_prompt > 38) {
        return false;
    }
    o.age = paths[0];
    o.minimal_window = paths[1];
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    probe_options options;
    if (!parse_options(argc, argv, options)) {
        std::fprintf(stderr, "usage: e2e_probe [--seed N] [--keys 1..38] [--server-pid PID] [--poll] "
                             "<age> <minimal_window>\n"
                             "  --poll  read the cell in a loop instead of waiting for damage reports\n");
        return 2;
    }
    x_connection x;
    if (!x) {
        std::fprintf(stderr, "e2e_probe: no X display\n");
        return 1;
    }

    std::vector<double> startup_ms;
    std::vector<double> startup_after_second_ms;
    std::vector<double> close_ms;
    key_figures keys;
    gap_generator gaps(options.seed);
    std::vector<thread_share> idle_threads;
    double idle_seconds = 0.0;
    double server_cpu_percent = -1.0;
    long age_rss = 0;
    pid_t age_pid = -1;

    for (int run = 0; run < program_runs; ++run) {
        started_program p;
        if (!start_age(x, options.age, p)) {
            std::fprintf(stderr, "e2e_probe: the program did not start\n%s", program_log(p.run).c_str());
            return 1;
        }
        startup_ms.push_back(p.banner_ms);
        startup_after_second_ms.push_back(p.banner_ms - p.second_wait_ms);
        wait_for_row(x, p.window, 3, "? ", 5s);
        if (run == 0) {
            std::this_thread::sleep_for(500ms);
            age_pid = p.run.pid;
            age_rss = resident_kib(p.run.pid);
            const double server_before = options.server_pid > 0 ? process_cpu_ms(options.server_pid) : 0.0;
            const auto threads_before = sample_threads(p.run.pid);
            const auto idle_start = steady::now();
            std::this_thread::sleep_for(idle_window);
            const auto threads_after = sample_threads(p.run.pid);
            idle_seconds = ms_between(idle_start, steady::now()) / 1000.0;
            if (options.server_pid > 0) {
                server_cpu_percent = (process_cpu_ms(options.server_pid) - server_before) / idle_seconds / 10.0;
            }
            idle_threads = thread_shares(threads_before, threads_after, idle_seconds);
        }
        damage_watch watch;
        const bool watching = !options.poll_pixels && start_damage_watch(x, p.window, watch);
        if (!options.poll_pixels && !watching) {
            std::fprintf(stderr, "e2e_probe: the X server has no DAMAGE extension; reading pixels in a loop\n");
        }
        // Both kinds of gap in every run, taking turns at the two prompts.
        const gap_kind first = run % 2 == 0 ? gap_kind::random : gap_kind::fixed;
        const gap_kind second = first == gap_kind::random ? gap_kind::fixed : gap_kind::random;
        measure_keys(x, p.window, watching ? &watch : nullptr, 3, first, gaps, options.keys_per_prompt, keys);
        press_key(x, XK_Return);
        wait_for_row(x, p.window, 5, "? ", 5s);
        measure_keys(x, p.window, watching ? &watch : nullptr, 5, second, gaps, options.keys_per_prompt, keys);
        stop_damage_watch(x, watch);
        press_key(x, XK_Return);
        wait_for_row(x, p.window, 25, "Press any key to continue", 5s);
        std::this_thread::sleep_for(300ms);
        const auto pressed = steady::now();
        press_key(x, XK_space);
        wait_for_end(p.run, 5s);
        close_ms.push_back(ms_between(pressed, steady::now()));
    }

    program_run minimal;
    start_program(minimal, options.minimal_window);
    const x_window minimal_window = find_program_window(x, "Minimal", -1, 10s);
    std::this_thread::sleep_for(1500ms);
    const long minimal_rss = minimal_window != 0 ? resident_kib(minimal.pid) : -1;
    kill_program(minimal);

    const thread_share idle = total_share(idle_threads);
    const double rss_ratio = minimal_rss > 0 ? static_cast<double>(age_rss) / static_cast<double>(minimal_rss) : 0.0;
    const char* method = options.poll_pixels ? "cell read in a loop" : "damage reports";
    std::printf("keystroke to screen, random gaps %.0f-%.0f ms (seed %u, %zu keys, %s): median %.1f ms, p90 %.1f "
                "ms, max %.1f ms\n",
                random_gap_min_ms, random_gap_min_ms + random_gap_width_ms, options.seed, keys.random.size(), method,
                percentile(keys.random, 0.5), percentile(keys.random, 0.9), maximum(keys.random));
    std::printf("keystroke to screen, fixed gap of %lld ms after each echo (%zu keys): median %.1f ms, p90 %.1f ms, "
                "max %.1f ms\n",
                static_cast<long long>(fixed_gap.count()), keys.fixed.size(), percentile(keys.fixed, 0.5),
                percentile(keys.fixed, 0.9), maximum(keys.fixed));
    if (keys.missed > 0) {
        std::printf("keys that did not show within %.0f ms: %d\n", key_limit_ms, keys.missed);
    }
    std::printf("CPU while waiting at the prompt, %.1f s: %.2f %% of one core, %.0f wake-ups/s", idle_seconds,
                idle.cpu_percent, idle.wakeups);
    if (server_cpu_percent >= 0.0) {
        std::printf("; the X server %.2f %%", server_cpu_percent);
    }
    std::printf("\n");
    print_thread_shares(idle_threads, age_pid);
    std::printf("start-up to the banner on screen: median %.0f ms, %.0f ms after the whole-second wait\n",
                percentile(startup_ms, 0.5), percentile(startup_after_second_ms, 0.5));
    std::printf("resident memory: %ld KiB, minimal freeglut window %ld KiB, ratio %.2f\n", age_rss, minimal_rss,
                rss_ratio);
    std::printf("closing key to process end: median %.0f ms (%zu runs)\n", percentile(close_ms, 0.5), close_ms.size());
    // The same figures on one line, for bench/e2e_figures to collect.
    std::printf("figures: key_med=%.1f key_p90=%.1f key_max=%.1f key_n=%zu fixed_med=%.1f fixed_p90=%.1f "
                "fixed_max=%.1f fixed_n=%zu missed=%d idle_cpu=%.2f idle_wakeups=%.0f server_cpu=%.2f "
                "start_ms=%.0f after_second_ms=%.0f rss_kib=%ld minimal_kib=%ld rss_ratio=%.2f close_ms=%.0f\n",
                percentile(keys.random, 0.5), percentile(keys.random, 0.9), maximum(keys.random), keys.random.size(),
                percentile(keys.fixed, 0.5), percentile(keys.fixed, 0.9), maximum(keys.fixed), keys.fixed.size(),
                keys.missed, idle.cpu_percent, idle.wakeups, server_cpu_percent, percentile(startup_ms, 0.5),
                percentile(startup_after_second_ms, 0.5), age_rss, minimal_rss, rss_ratio, percentile(close_ms, 0.5));
    return 0;
}
