// Figures of the real program under X: keystroke latency, idle CPU and
// wake-ups at the prompt (per thread), start-up time, resident memory, and
// the time from the closing key to the end of the process. Run it through
// bench/e2e_figures.
#include "bench/alloc_counts.h"
#include "program/program_texts.h"
#include "runtime/core/end_statement.h"
#include "runtime/display/window.h"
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
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

// Each run gives one start-up time and one closing time, so with five runs the median is the third
// smallest. The idle window, the memory figure and the counting library belong to the first run
// only.
constexpr int program_runs = 5;
// The length sets how fine the idle figures are: over 10 s a single wake-up reads as 0.1 a second,
// and one 10 ms clock tick of CPU as 0.1 % of a core.
constexpr auto idle_window = 10s;
// Random gaps between key presses: wider than three 33 ms frames, so the
// presses fall on every point of the frame cycle.
constexpr double random_gap_min_ms = 150.0;
// Added to the minimum after scaling by a fraction below 1, so a gap is at least 150 ms and stays
// under 250 ms.
constexpr double random_gap_width_ms = 100.0;
// The fixed gap starts when the digit shows, so every press lands at the
// same point of the frame cycle.
constexpr auto fixed_gap = 50ms;
// Both the time allowed for one key and the value that stands for a failure: keystroke_latency
// returns exactly this when the character never shows, and measure_keys counts anything at or
// above it as missed.
constexpr double key_limit_ms = 1000.0;

// Filled by parse_options. A non-empty bare_command selects measure_bare; otherwise age and
// minimal_window are both set and main goes through its full sequence.
struct probe_options {
    std::string age;
    std::string minimal_window;
    std::uint32_t seed = 1;
    int keys_per_prompt = 30;
    bool poll_pixels = false;
    // A value of 0 or less leaves the X server's CPU unsampled, as with helper_pid below.
    pid_t server_pid = -1;
    // Another process whose CPU counts for the program (Wine's wineserver,
    // which every wait and message of a Windows program goes through).
    pid_t helper_pid = -1;
    // Call stacks of the idle window's allocations go here when set.
    std::string alloc_trace;
    // A program other than this one (a terminal, the floor window): its
    // command, and the title of its window.
    std::vector<std::string> bare_command;
    std::string bare_title;
};

double ms_between(steady::time_point a, steady::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double percentile(std::vector<double> values, double p)
{
    // No values give 0.0, so a printed 0.00 can mean that nothing was measured; the key count
    // printed beside it tells the two apart.
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    // Nearest rank, without interpolation. With 30 values, p = 0.9 gives 0.9 * 29 + 0.5 = 26.6, so
    // index 26; p = 0.5 gives exactly 15, the upper of the two middle values.
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

double maximum(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

// xorshift32: the same gaps from the same seed with every standard library.
struct gap_generator {
    // Must never be 0: shifts and exclusive ors of 0 give 0 again, and every gap would then be the
    // minimum. The constructor turns a seed of 0 into 1, and from a non-zero state the three steps
    // cannot reach 0.
    std::uint32_t state;

    explicit gap_generator(std::uint32_t seed) : state(seed != 0 ? seed : 1) {}
    std::chrono::microseconds next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Dividing by 2^32 gives a fraction above 0 and below 1. From seed 1 the first state is
        // 270369, the fraction about 0.000063 and the gap 150.006 ms, which is cut to 150006
        // microseconds.
        const double unit = static_cast<double>(state) / 4294967296.0;
        return std::chrono::microseconds(static_cast<long>((random_gap_min_ms + random_gap_width_ms * unit) * 1000.0));
    }
};

std::string read_file(const std::string& path)
{
    // A file that cannot be opened reads as an empty string. The callers rely on this, since a
    // thread's /proc files can vanish between listing and reading.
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
    // The first match wins, so keys are passed with a leading newline and a trailing colon.
    // Without the newline, "voluntary_ctxt_switches:" would also match inside
    // "nonvoluntary_ctxt_switches:". The atol call skips the blanks before the number and stops at
    // whatever follows it.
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
        // The first number of schedstat is the time spent on a CPU; strtoull stops at the blank
        // after it. Dividing nanoseconds by 1e6 gives milliseconds.
        return static_cast<double>(std::strtoull(schedstat.c_str(), nullptr, 10)) / 1e6;
    }
    const std::string stat = read_file(task + "/stat");
    // The thread's name stands in parentheses and may itself hold blanks or parentheses, so the
    // fields are counted from the last closing one and not from the start of the line.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return 0.0;
    }
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long ticks = 0;
    // Skipping the parenthesis and the blank after it starts the text at field 3, the state, which
    // is why the count starts at 3. Fields 14 and 15 are utime and stime.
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
    // An ended process or an unreadable folder gives an empty list, which later adds up to zero
    // CPU and no threads.
    if (dir == nullptr) {
        return threads;
    }
    while (const dirent* entry = readdir(dir)) {
        // Skips "." and ".."; the thread folders are named by their numbers.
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
    // Folder order is not promised, and print_thread_shares numbers the program's threads in the
    // order it gets them, so the sort by tid is what makes those numbers follow the start order.
    std::sort(threads.begin(), threads.end(),
              [](const thread_sample& a, const thread_sample& b) { return a.tid < b.tid; });
    return threads;
}

// One thread's share of a window: CPU in % of one core, context switches a
// second.
struct thread_share {
    // A total made by total_share leaves tid at 0 and the name empty; only its figures have a
    // meaning.
    pid_t tid = 0;
    std::string name;
    double cpu_percent = 0.0;
    double wakeups = 0.0;
    double involuntary = 0.0;
    // Heap allocations a second and their bytes a second; negative when not
    // counted.
    double allocations = -1.0;
    // The -1 start value keeps "not counted" apart from a true rate of zero. Code that adds or
    // prints the allocation figures has to test for it first.
    double alloc_bytes = -1.0;
};

// Threads present at the end of the window; one that started inside it
// counts from zero.
std::vector<thread_share> thread_shares(const std::vector<thread_sample>& before,
                                        const std::vector<thread_sample>& after, double seconds)
{
    std::vector<thread_share> shares;
    for (const thread_sample& a : after) {
        // Starts as all zeros and stays so when the thread was not there before the window, which
        // makes the subtractions below count such a thread from zero.
        thread_sample b;
        for (const thread_sample& candidate : before) {
            if (candidate.tid == a.tid) {
                b = candidate;
            }
        }
        thread_share s;
        s.tid = a.tid;
        s.name = a.name;
        // Milliseconds of CPU per second, divided by 10, is a percentage of one core: 50 ms over a
        // 10 s window is 5 ms a second, or 0.5 %. Several busy threads together can pass 100 %.
        s.cpu_percent = (a.cpu_ms - b.cpu_ms) / seconds / 10.0;
        const long involuntary = a.involuntary_switches - b.involuntary_switches;
        // Both kinds of context switch count as wake-ups, because the thread has to be scheduled
        // again after either. The involuntary ones are also kept apart, since they come from the
        // scheduler and not from the thread's own waiting.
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
        if (s.allocations >= 0.0) {
            // The total also starts at -1, so it is lifted to 0 before the first counted share is
            // added; otherwise every sum would be 1 too low. When no share was counted the total
            // stays negative and the printing code leaves the figure out.
            total.allocations = std::max(total.allocations, 0.0) + s.allocations;
            total.alloc_bytes = std::max(total.alloc_bytes, 0.0) + s.alloc_bytes;
        }
    }
    return total;
}

// The counts of the allocation-counting preload library, in a file both
// map: the probe makes it and names it to the program it starts.
struct alloc_watch {
    std::string library;
    std::string path;
    // Null while nothing is mapped. The functions that take an alloc_watch test this pointer, so a
    // watch that failed to open can be passed around like an open one.
    alloc_counts* counts = nullptr;
};

std::string own_folder()
{
    char path[4096];
    // readlink writes no terminating zero, so one byte is held back for the one added below.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        return ".";
    }
    path[length] = '\0';
    std::string folder = path;
    // Cuts the program's own name off: "/a/b/e2e_probe" becomes "/a/b".
    return folder.substr(0, folder.rfind('/'));
}

// The library beside this probe, and a fresh counts file; false without
// the library.
bool open_alloc_watch(alloc_watch& w)
{
    w.library = own_folder() + "/libage_alloc_counter.so";
    if (access(w.library.c_str(), R_OK) != 0) {
        return false;
    }
    char name[] = "/tmp/age-alloc-counts-XXXXXX";
    const int file = mkstemp(name);
    // The library maps the whole structure, so the file must have its full size before the program
    // starts; touching a mapped page past the end of a file raises SIGBUS. The bytes ftruncate
    // adds are zero, which gives attached = 0, tracing = 0 and every thread entry unused.
    if (file < 0 || ftruncate(file, sizeof(alloc_counts)) != 0) {
        return false;
    }
    void* shared = mmap(nullptr, sizeof(alloc_counts), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    // The mapping outlives the descriptor, so the file can be closed at once.
    close(file);
    if (shared == MAP_FAILED) {
        return false;
    }
    // mkstemp has replaced the X letters in place, so name now holds the real path, which goes to
    // the program through AGE_ALLOC_COUNTS and is removed in close_alloc_watch.
    w.path = name;
    w.counts = static_cast<alloc_counts*>(shared);
    return true;
}

void close_alloc_watch(alloc_watch& w)
{
    if (w.counts != nullptr) {
        munmap(w.counts, sizeof(alloc_counts));
        std::remove(w.path.c_str());
        // Makes a second call do nothing.
        w.counts = nullptr;
    }
}

// The environment of the next program started: the counting library
// preloaded, or not.
void preload_alloc_counter(const alloc_watch& w, const std::string& trace)
{
    if (w.counts == nullptr) {
        return;
    }
    // This changes the probe's own environment for the child to inherit. The probe itself is not
    // affected, since the dynamic loader reads LD_PRELOAD only when a program starts. Call
    // stop_preloading right after the start, or later programs would load the library and add to
    // the same counts.
    setenv("LD_PRELOAD", w.library.c_str(), 1);
    setenv("AGE_ALLOC_COUNTS", w.path.c_str(), 1);
    if (!trace.empty()) {
        setenv("AGE_ALLOC_TRACE", trace.c_str(), 1);
    }
}

void stop_preloading()
{
    unsetenv("LD_PRELOAD");
    unsetenv("AGE_ALLOC_COUNTS");
    unsetenv("AGE_ALLOC_TRACE");
}

alloc_counts snapshot_counts(const alloc_watch& w)
{
    // Without a mapping the copy is all zeros, and its attached field of 0 tells add_alloc_rates
    // that nothing was counted.
    alloc_counts copy{};
    if (w.counts != nullptr) {
        std::memcpy(&copy, w.counts, sizeof copy);
    }
    return copy;
}

const alloc_thread_counts* counts_of(const alloc_counts& c, pid_t tid)
{
    for (const auto& t : c.threads) {
        // The library claims an entry at a thread's first allocation, so a thread that has not
        // allocated yet has none and the search ends in null. Real thread ids are never 0, so an
        // unused entry cannot match.
        if (t.tid == tid) {
            return &t;
        }
    }
    return nullptr;
}

// Each thread's allocations a second over a window.
void add_alloc_rates(std::vector<thread_share>& shares, const alloc_counts& before, const alloc_counts& after,
                     double seconds)
{
    // The library sets attached only after it has mapped the file. Until then the shares keep
    // their -1 and the allocation figures are not printed.
    if (after.attached == 0) {
        return;
    }
    for (thread_share& s : shares) {
        const alloc_thread_counts* a = counts_of(after, s.tid);
        const alloc_thread_counts* b = counts_of(before, s.tid);
        // A thread without an entry at the start of the window made its first allocation inside it
        // and counts from zero; one without an entry at the end gets a true 0, not the -1 of an
        // uncounted thread.
        const double count = a != nullptr ? static_cast<double>(a->count - (b != nullptr ? b->count : 0)) : 0.0;
        const double bytes = a != nullptr ? static_cast<double>(a->bytes - (b != nullptr ? b->bytes : 0)) : 0.0;
        s.allocations = count / seconds;
        s.alloc_bytes = bytes / seconds;
    }
}

// Name without its trailing digits, so a driver's numbered worker pool
// reads as one group.
std::string pool_name(const std::string& name)
{
    std::size_t end = name.size();
    while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9') {
        --end;
    }
    // "worker12" becomes "worker*", and a name without trailing digits comes back unchanged.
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
            // The main thread's tid equals the process id. Its name is the one the program's other
            // threads carry unless they were given another, so it marks them in the loop below.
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
            // Idle threads share one label and take no number.
            label = s.name + " threads asleep all along";
        } else if (s.name == own_name) {
            // Only threads that did something advance the index. With three threads of which the
            // second slept throughout, the output shows "thread 1" and "thread 2", and the tid
            // printed beside each tells which one is meant.
            label = s.name + " thread " + std::to_string(++own_index) + " started";
        } else {
            label = pool_name(s.name);
        }
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == label; });
        if (group == groups.end()) {
            groups.push_back({label, {}});
            // push_back may move the vector's storage, which makes the iterator from find_if
            // unusable, so it is taken anew.
            group = groups.end() - 1;
        }
        group->second.push_back(s);
    }
    for (const auto& [label, members] : groups) {
        const thread_share sum = total_share(members);
        std::string tids = std::to_string(members.front().tid);
        if (members.size() > 1) {
            // The first and last tid of the group, which need not be a gapless range; the number
            // of members is printed for that reason.
            tids += ".." + std::to_string(members.back().tid) + ", " + std::to_string(members.size()) + " threads";
        }
        std::printf("  %-28s (%s): %5.2f %% of one core, %6.1f wake-ups/s (%.1f involuntary)", label.c_str(),
                    tids.c_str(), sum.cpu_percent, sum.wakeups, sum.involuntary);
        if (sum.allocations >= 0.0) {
            std::printf(", %.1f allocations/s, %.1f kB/s", sum.allocations, sum.alloc_bytes / 1000.0);
        }
        std::printf("\n");
    }
}

double process_cpu_ms(pid_t pid)
{
    double sum = 0.0;
    // Sums the threads alive at this moment. Callers use the difference of two calls, as the total
    // itself covers the whole life of those threads.
    for (const thread_sample& t : sample_threads(pid)) {
        sum += t.cpu_ms;
    }
    return sum;
}

using cell = std::vector<std::uint32_t>;

cell cell_pixels(x_connection& x, x_window window, int column, int row)
{
    // Columns and rows count from 1 and a cell is 8 by 16 pixels, so column 3 of row 5 starts at x
    // = 16, y = 64.
    XImage* image = XGetImage(x.display, window, (column - 1) * 8, (row - 1) * 16, 8, 16, AllPlanes, ZPixmap);
    cell pixels;
    if (image == nullptr) {
        return pixels;
    }
    for (int y = 0; y < 16; ++y) {
        for (int xx = 0; xx < 8; ++xx) {
            // Keeps the low 24 bits, so that whatever the top byte of a 32-bit pixel holds cannot
            // pass for a changed glyph.
            pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, xx, y)) & 0xFFFFFFU);
        }
    }
    XDestroyImage(image);
    return pixels;
}

// A changed glyph, not only the blinking cursor row.
bool glyph_changed(const cell& before, const cell& now)
{
    // cell_pixels gives an empty cell when the image could not be read. That counts as unchanged,
    // so a failed read cannot end a latency measurement early.
    if (before.size() != now.size() || before.empty()) {
        return false;
    }
    for (std::size_t i = 0; i < now.size(); ++i) {
        // Pixels are stored row by row, 8 to a row, so i / 8 is the pixel row. Indexes 112 to 119
        // form row 14, where the cursor blinks, and are left out.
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
    // 0 means that no damage object exists, which makes stop_damage_watch safe to call on a watch
    // that was never started.
    Damage damage = 0;
};

bool start_damage_watch(x_connection& x, x_window window, damage_watch& watch)
{
    int error_base = 0;
    if (XDamageQueryExtension(x.display, &watch.event_base, &error_base) == 0) {
        return false;
    }
    // With this level the server reports only when the damage region goes from empty to non-empty.
    // After each report the region has to be emptied with XDamageSubtract, or no further report
    // comes.
    watch.damage = XDamageCreate(x.display, window, XDamageReportNonEmpty);
    // The round trip makes sure the server has set up the watch before the first key is pressed.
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
    // Takes only damage events off the queue; events of other types stay there. The extension's
    // event numbers are assigned by the server, hence the base from XDamageQueryExtension.
    return XCheckTypedEvent(x.display, watch.event_base + XDamageNotify, &event) != 0;
}

// Waits for the window's next damage report; false at the deadline.
bool wait_for_damage(x_connection& x, const damage_watch& watch, steady::time_point deadline)
{
    for (;;) {
        // The queue is checked before sleeping because Xlib may already have read the event from
        // the socket, and then poll would see nothing to wake it.
        if (take_damage_event(x, watch)) {
            return true;
        }
        const double left = ms_between(steady::now(), deadline);
        if (left <= 0.0) {
            return false;
        }
        pollfd p{ConnectionNumber(x.display), POLLIN, 0};
        // The remaining time is cut to whole milliseconds, so 1 is added: with 0.4 ms left a
        // timeout of 0 would make the loop spin. Other traffic on the connection may also end the
        // poll, and the loop then checks again.
        poll(&p, 1, static_cast<int>(left) + 1);
    }
}

// Empties the damage region, with no report of an older frame left behind.
void clear_damage(x_connection& x, const damage_watch& watch)
{
    do {
        // Passing None twice empties the whole region. The sync brings in any report sent before
        // that, which the loop condition then takes; a hit means more drawing may have happened,
        // so the region is emptied once more.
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
    // Read before the press, so the comparison is against the cell without the new character. The
    // clock starts after this read, which keeps its round trip out of the latency.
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
            // The deadline passed without a report, so the result is key_limit_ms.
            break;
        }
        // The time is taken before the pixels are read, so the round trip of that read does not
        // count as latency.
        const auto reported = steady::now();
        // Emptied before the pixels are read, not after: drawing that happens during or after the
        // read then raises a new report. In the other order a frame arriving between the two would
        // be wiped out unseen and the wait would run to the deadline.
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
    // Keys that did not show in time. They are in neither list, so they do not pull the
    // percentiles towards the limit.
    int missed = 0;
};

// Types keys_per_prompt digits after the prompt on row, measuring each.
void measure_keys(x_connection& x, x_window window, const damage_watch* watch, int row, gap_kind kind,
                  gap_generator& gaps, int keys, key_figures& figures)
{
    auto next_press = steady::now() + (kind == gap_kind::random ? gaps.next() : fixed_gap);
    for (int digit = 0; digit < keys; ++digit) {
        // For random gaps the time is counted from the previous press. If that key took longer
        // than its gap, the time has already passed and the next press follows at once.
        std::this_thread::sleep_until(next_press);
        const auto pressed = steady::now();
        // The prompt "? " fills columns 1 and 2, so the first digit lands in column 3 and the
        // 38th, the most parse_options allows for these runs, in column 40.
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
    // Time left until the clock's next whole second: started at .300 it is 700 ms, and exactly on
    // a second it is 1000. main subtracts it from banner_ms for the start-up figure without the
    // whole-second wait, so it must be read just before the start.
    p.second_wait_ms = static_cast<double>(1000 - wall_ms % 1000);
    const auto spawned = steady::now();
    start_program(p.run, path);
    p.window = find_program_window(x, default_window_title, p.run.pid, 10s);
    if (p.window == 0) {
        return false;
    }
    bring_into_view(x, p.window);
    const auto screen = wait_for_row(x, p.window, 1, banner, 10s);
    p.banner_ms = ms_between(spawned, steady::now());
    // True only when row 1 begins with the banner; a wait that ran out shows up here as a failed
    // start.
    return screen[0].rfind(banner, 0) == 0;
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
        } else if (a == "--helper-pid" && has_value) {
            o.helper_pid = static_cast<pid_t>(std::atol(argv[++i]));
        } else if (a == "--poll") {
            o.poll_pixels = true;
        } else if (a == "--trace-allocations" && has_value) {
            o.alloc_trace = argv[++i];
        } else if (a == "--bare" && i + 2 < argc) {
            // Everything after the title belongs to the other program, including words that look
            // like options, so the probe's own options must come before --bare. The test above
            // asks for two more arguments, which makes bare_command non-empty.
            o.bare_title = argv[++i];
            o.bare_command.assign(argv + i + 1, argv + argc);
            return true;
        } else if (!a.empty() && a[0] != '-') {
            paths.push_back(a);
        } else {
            // Unknown options end here, and so do known ones whose value is missing.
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

// Another program under the same measurement: its idle CPU, wake-ups and
// allocations over the idle window once its window shows, then keystroke
// to screen, timed to its window's first damage report after each press.
std::string program_path(const std::string& name)
{
    // A name with a slash is already a path and is not searched for, as in a shell.
    if (name.find('/') != std::string::npos) {
        return name;
    }
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    // Not found in any folder: the bare name goes on to start_program as it is.
    return name;
}

int measure_bare(x_connection& x, const probe_options& o)
{
    alloc_watch allocs;
    const bool counting = open_alloc_watch(allocs);
    program_run run;
    preload_alloc_counter(allocs, o.alloc_trace);
    start_program(run, program_path(o.bare_command[0]),
                  std::vector<std::string>(o.bare_command.begin() + 1, o.bare_command.end()));
    // Undone before anything else is started, so that only the measured program runs with the
    // counting library.
    stop_preloading();
    const x_window window = find_program_window(x, o.bare_title.c_str(), -1, 10s);
    if (window == 0) {
        std::fprintf(stderr, "e2e_probe: no window titled %s\n%s", o.bare_title.c_str(), program_log(run).c_str());
        return 1;
    }
    bring_into_view(x, window);
    // Lets the start-up work die down so that it does not count as idle activity.
    std::this_thread::sleep_for(1500ms);
    const double server_before = o.server_pid > 0 ? process_cpu_ms(o.server_pid) : 0.0;
    const alloc_counts allocs_before = snapshot_counts(allocs);
    const auto threads_before = sample_threads(run.pid);
    const auto idle_start = steady::now();
    std::this_thread::sleep_for(idle_window);
    const auto threads_after = sample_threads(run.pid);
    const alloc_counts allocs_after = snapshot_counts(allocs);
    // The length is measured, not taken from idle_window, because the sleep can overrun and
    // sampling the threads takes time too.
    const double seconds = ms_between(idle_start, steady::now()) / 1000.0;
    const double server_cpu = o.server_pid > 0 ? (process_cpu_ms(o.server_pid) - server_before) / seconds / 10.0 : -1;
    auto shares = thread_shares(threads_before, threads_after, seconds);
    add_alloc_rates(shares, allocs_before, allocs_after, seconds);
    const thread_share idle = total_share(shares);

    damage_watch watch;
    std::vector<double> latencies;
    int missed = 0;
    gap_generator gaps(o.seed);
    if (start_damage_watch(x, window, watch)) {
        // Twice keys_per_prompt, since the full measurement types at two prompts per run: 60
        // presses with the default of 30.
        for (int key = 0; key < 2 * o.keys_per_prompt; ++key) {
            std::this_thread::sleep_for(gaps.next());
            // Drops reports from before the press. The first report afterwards ends the wait
            // whatever was drawn, so a blinking cursor counts as well; no cell is compared here,
            // as the layout of another program's window is not known.
            clear_damage(x, watch);
            const auto pressed = steady::now();
            press_key(x, XK_1);
            if (wait_for_damage(x, watch, pressed + std::chrono::milliseconds(static_cast<long>(key_limit_ms)))) {
                latencies.push_back(ms_between(pressed, steady::now()));
            } else {
                ++missed;
            }
        }
        stop_damage_watch(x, watch);
    }
    // The thread shares were sampled before this, so they can still be printed once the program is
    // gone.
    kill_program(run);
    close_alloc_watch(allocs);
    std::printf("%s, waiting %.1f s: %.2f %% of one core, %.1f wake-ups/s", o.bare_title.c_str(), seconds,
                idle.cpu_percent, idle.wakeups);
    if (counting && idle.allocations >= 0.0) {
        std::printf(", %.1f heap allocations/s, %.1f kB/s", idle.allocations, idle.alloc_bytes / 1000.0);
    }
    std::printf("; the X server %.2f %%\n", server_cpu);
    print_thread_shares(shares, run.pid);
    std::printf("keystroke to first damage, random gaps (%zu keys, %d missed): median %.2f ms, p90 %.2f ms, max %.1f "
                "ms\n",
                latencies.size(), missed, percentile(latencies, 0.5), percentile(latencies, 0.9), maximum(latencies));
    std::printf("figures: key_med=%.2f key_p90=%.2f key_max=%.1f key_n=%zu missed=%d idle_cpu=%.2f idle_wakeups=%.1f "
                "idle_allocs=%.1f idle_alloc_kB=%.1f server_cpu=%.2f\n",
                percentile(latencies, 0.5), percentile(latencies, 0.9), maximum(latencies), latencies.size(), missed,
                idle.cpu_percent, idle.wakeups, idle.allocations, idle.alloc_bytes / 1000.0, server_cpu);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    probe_options options;
    if (!parse_options(argc, argv, options)) {
        std::fprintf(stderr, "usage: e2e_probe [--seed N] [--keys 1..38] [--server-pid PID] [--poll] "
                             "[--trace-allocations FILE] [--helper-pid PID] <age> <minimal_window>\n"
                             "       e2e_probe [options] --bare TITLE PROGRAM [ARGUMENT...]\n"
                             "  --poll  read the cell in a loop instead of waiting for damage reports\n"
                             "  --trace-allocations FILE  the call stack of every allocation while waiting\n"
                             "  --bare  another program, whose window is titled TITLE: idle figures and\n"
                             "          keystroke to its window's first damage report\n");
        return 2;
    }
    x_connection x;
    if (!x) {
        std::fprintf(stderr, "e2e_probe: no X display\n");
        return 1;
    }
    if (!options.bare_command.empty()) {
        return measure_bare(x, options);
    }

    std::vector<double> startup_ms;
    std::vector<double> startup_after_second_ms;
    std::vector<double> close_ms;
    key_figures keys;
    gap_generator gaps(options.seed);
    std::vector<thread_share> idle_threads;
    double idle_seconds = 0.0;
    double server_cpu_percent = -1.0;
    double helper_cpu_percent = -1.0;
    long age_rss = 0;
    pid_t age_pid = -1;

    alloc_watch allocs;
    const bool counting = open_alloc_watch(allocs);
    for (int run = 0; run < program_runs; ++run) {
        started_program p;
        if (run == 0) {
            // Only the first run is counted, because only it has an idle window. The other runs
            // start without the library.
            preload_alloc_counter(allocs, options.alloc_trace);
        }
        const bool started = start_age(x, options.age, p);
        stop_preloading();
        if (!started) {
            std::fprintf(stderr, "e2e_probe: the program did not start\n%s", program_log(p.run).c_str());
            return 1;
        }
        startup_ms.push_back(p.banner_ms);
        startup_after_second_ms.push_back(p.banner_ms - p.second_wait_ms);
        wait_for_row(x, p.window, 3, "? ", 5s);
        if (run == 0) {
            std::this_thread::sleep_for(500ms);
            age_pid = p.run.pid;
            // Taken in the first run, so the resident memory includes the counting library when
            // that is loaded.
            age_rss = resident_kib(p.run.pid);
            const double server_before = options.server_pid > 0 ? process_cpu_ms(options.server_pid) : 0.0;
            const double helper_before = options.helper_pid > 0 ? process_cpu_ms(options.helper_pid) : 0.0;
            if (counting) {
                // The library looks at this flag on each allocation, so tracing starts without a
                // signal to the program. When AGE_ALLOC_TRACE was not set it has no trace file and
                // the flag changes nothing.
                __atomic_store_n(&allocs.counts->tracing, 1, __ATOMIC_RELAXED);
            }
            const alloc_counts allocs_before = snapshot_counts(allocs);
            const auto threads_before = sample_threads(p.run.pid);
            const auto idle_start = steady::now();
            std::this_thread::sleep_for(idle_window);
            const auto threads_after = sample_threads(p.run.pid);
            // The allocation snapshots lie just outside the two thread samples, in mirrored order,
            // so the counts cover at least the span the CPU figures do.
            const alloc_counts allocs_after = snapshot_counts(allocs);
            if (counting) {
                __atomic_store_n(&allocs.counts->tracing, 0, __ATOMIC_RELAXED);
            }
            idle_seconds = ms_between(idle_start, steady::now()) / 1000.0;
            if (options.server_pid > 0) {
                server_cpu_percent = (process_cpu_ms(options.server_pid) - server_before) / idle_seconds / 10.0;
            }
            if (options.helper_pid > 0) {
                helper_cpu_percent = (process_cpu_ms(options.helper_pid) - helper_before) / idle_seconds / 10.0;
            }
            idle_threads = thread_shares(threads_before, threads_after, idle_seconds);
            add_alloc_rates(idle_threads, allocs_before, allocs_after, idle_seconds);
        }
        damage_watch watch;
        const bool watching = !options.poll_pixels && start_damage_watch(x, p.window, watch);
        if (!options.poll_pixels && !watching) {
            std::fprintf(stderr, "e2e_probe: the X server has no DAMAGE extension; reading pixels in a loop\n");
        }
        // Both kinds of gap in every run, taking turns at the two prompts.
        const gap_kind first = run % 2 == 0 ? gap_kind::random : gap_kind::fixed;
        // Runs 0, 2 and 4 type with random gaps at the first prompt, runs 1 and 3 with fixed ones.
        // Each kind gets one prompt per run, which makes 5 * 30 = 150 keys of each with the
        // defaults.
        const gap_kind second = first == gap_kind::random ? gap_kind::fixed : gap_kind::random;
        measure_keys(x, p.window, watching ? &watch : nullptr, 3, first, gaps, options.keys_per_prompt, keys);
        press_key(x, XK_Return);
        wait_for_row(x, p.window, 5, "? ", 5s);
        measure_keys(x, p.window, watching ? &watch : nullptr, 5, second, gaps, options.keys_per_prompt, keys);
        // Done while the window still exists, as the closing key ends the program and its window
        // with it. Nothing happens here when pixels are read in a loop.
        stop_damage_watch(x, watch);
        press_key(x, XK_Return);
        wait_for_row(x, p.window, 25, closing_prompt, 5s);
        std::this_thread::sleep_for(300ms);
        const auto pressed = steady::now();
        press_key(x, XK_space);
        wait_for_end(p.run, 5s);
        // Includes the time the probe needs to notice the end, not only the program's own
        // shutdown.
        close_ms.push_back(ms_between(pressed, steady::now()));
    }

    program_run minimal;
    start_program(minimal, options.minimal_window);
    const x_window minimal_window = find_program_window(x, "Minimal", -1, 10s);
    std::this_thread::sleep_for(1500ms);
    // Without a window the figure is -1, and the ratio below is then printed as 0.00 instead of
    // dividing by it.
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
    if (idle.allocations >= 0.0) {
        std::printf(", %.1f heap allocations/s, %.1f kB/s", idle.allocations, idle.alloc_bytes / 1000.0);
    }
    if (server_cpu_percent >= 0.0) {
        std::printf("; the X server %.2f %%", server_cpu_percent);
    }
    if (helper_cpu_percent >= 0.0) {
        std::printf("; the helper process (wineserver) %.2f %%", helper_cpu_percent);
    }
    std::printf("\n");
    print_thread_shares(idle_threads, age_pid);
    std::printf("start-up to the banner on screen: median %.0f ms, %.0f ms after the whole-second wait\n",
                percentile(startup_ms, 0.5), percentile(startup_after_second_ms, 0.5));
    std::printf("resident memory: %ld KiB, minimal freeglut window %ld KiB, ratio %.2f\n", age_rss, minimal_rss,
                rss_ratio);
    std::printf("closing key to process end: median %.0f ms (%zu runs)\n", percentile(close_ms, 0.5), close_ms.size());
    // The same figures on one line, for bench/e2e_figures to collect.
    std::printf(
        "figures: key_med=%.1f key_p90=%.1f key_max=%.1f key_n=%zu fixed_med=%.1f fixed_p90=%.1f "
        "fixed_max=%.1f fixed_n=%zu missed=%d idle_cpu=%.2f idle_wakeups=%.0f idle_allocs=%.1f idle_alloc_kB=%.1f "
        "server_cpu=%.2f helper_cpu=%.2f "
        "start_ms=%.0f after_second_ms=%.0f rss_kib=%ld minimal_kib=%ld rss_ratio=%.2f close_ms=%.0f\n",
        percentile(keys.random, 0.5), percentile(keys.random, 0.9), maximum(keys.random), keys.random.size(),
        percentile(keys.fixed, 0.5), percentile(keys.fixed, 0.9), maximum(keys.fixed), keys.fixed.size(), keys.missed,
        idle.cpu_percent, idle.wakeups, idle.allocations, idle.alloc_bytes / 1000.0, server_cpu_percent,
        helper_cpu_percent, percentile(startup_ms, 0.5), percentile(startup_after_second_ms, 0.5), age_rss, minimal_rss,
        rss_ratio, percentile(close_ms, 0.5));
    // Unmaps the counts and deletes their temporary file; the snapshots used above were copies.
    close_alloc_watch(allocs);
    return 0;
}
