#include "runtime/core/startup.h"

#include "runtime/base/conventional_memory.h"
#include "runtime/base/runtime_alloc.h"
#include "runtime/base/settings.h"
#include "runtime/core/events.h"
#include "runtime/core/pacing.h"
#include "runtime/core/timer.h"
#include "runtime/core/window_icon_art.h"
#include "runtime/display/frame_producer.h"
#include "runtime/display/gl_state.h"
#include "runtime/display/handle_list.h"
#include "runtime/display/hardware_images.h"
#include "runtime/display/mouse_events.h"
#include "runtime/display/window.h"
#include "runtime/fonts/fonts.h"
#include "runtime/fonts/palettes.h"
#include "runtime/input/key_traps.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/descriptors.h"
#include "runtime/platform/error_lines.h"
#include "runtime/platform/layer_hooks.h"
#include "runtime/platform/paths.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/signals.h"
#include "runtime/screen/images.h"
#include "runtime/screen/text_output.h"
#include "runtime/strings/rt_string.h"
#include "runtime/strings/variable_pool.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr std::int32_t executable_path_buffer_bytes = 65536;

// Descriptors a run needs besides the standard streams: five X connections
// (the window's; the key states' of the main thread and, when it asks before
// the window follows the lock keys, of the pacing thread; until the window
// exists the GL check's; and one that a look at the display opens and
// closes), the frame wake's eventfd, which comes once the GL check's is
// gone, three for the GL driver's files and devices, the signal pipe's two
// ends, two for an error box (its socket pair while its process starts,
// then its socket and its process's descriptor), and one for a library that
// opens a file while it loads.
constexpr std::int32_t needed_free_descriptors = 13;

// Record sizes of the five start-up handle lists; the 64-byte one holds the
// hardware images.
constexpr std::array<std::int32_t, startup_handle_list_count> startup_list_record_bytes{8, 20, 20, 64, 112};
constexpr std::size_t hardware_image_list = 3;

// The lock and modifier keys sampled at start-up, in order. The first row goes
// straight into held_keys; the others are pressed. The locks come before the
// modifiers: a lock already on is a state, not a key pressed with Ctrl held,
// which for Num Lock would be Pause and hold the program from its start.
struct sampled_key {
    std::int32_t virtual_key;
    std::uint16_t test;
    std::int32_t code;
};
constexpr std::array<sampled_key, 10> sampled_keys{{
    {vk_scroll_lock, key_state_toggled, key_scroll_lock_state},
    {vk_caps_lock, key_state_toggled, key_caps_lock},
    {vk_num_lock, key_state_toggled, key_num_lock},
    {vk_scroll_lock, key_state_down, key_scroll_lock},
    {vk_left_shift, key_state_down, key_left_shift},
    {vk_right_shift, key_state_down, key_right_shift},
    {vk_left_control, key_state_down, key_left_ctrl},
    {vk_right_control, key_state_down, key_right_ctrl},
    {vk_left_alt, key_state_down, key_left_alt},
    {vk_right_alt, key_state_down, key_right_alt},
}};

// Trapped keys that start-up names: entry, key-hit code, second runtime code.
struct startup_trap {
    std::size_t entry;
    std::int32_t code;
    std::int32_t alt_code;
};
constexpr std::array<startup_trap, 6> startup_traps{{
    {11, key_up, keypad_key(8)},
    {12, key_left, keypad_key(4)},
    {13, key_right, keypad_key(6)},
    {14, key_down, keypad_key(2)},
    {30, key_f11, 0},
    {31, key_f12, 0},
}};

// Whole seconds of a calendar time in milliseconds, rounded down.
std::int64_t whole_seconds(std::int64_t ms)
{
    return ms >= 0 ? ms / 1000 : -((999 - ms) / 1000);
}

void run_program_thread()
{
    const auto routine = startup.program_routine;
    if (routine != nullptr) {
        routine();
    }
}

// The GL state cache at its start values and every frame slot free.
void reset_presentation_state()
{
    reset_gl_state();
    reset_frame_slots();
}

// The settings that change the window's start values.
void apply_window_settings()
{
    if (user_resizable) {
        window.lock_window_to_frame = 0;
    }
    if (initial_resize_mode != 0) {
        window.resize_mode = initial_resize_mode;
    }
}

// A program that starts hidden keeps the screen hidden.
void apply_start_hidden()
{
    if (start_hidden) {
        frame_producer.screen_hidden.store(1);
    }
}

// The five handle lists; the 64-byte one is the hardware-image store.
void create_handle_lists()
{
    auto& s = startup;
    for (std::size_t i = 0; i < startup_handle_list_count; ++i) {
        s.handle_lists[i] = list_new(startup_list_record_bytes[i]);
    }
    hardware_images = s.handle_lists[hardware_image_list];
}

// F1 to F10, the arrows (with their keypad twins), F11 and F12.
void give_key_traps_codes()
{
    for (std::size_t n = 1; n <= 10; ++n) {
        key_traps[n].code = key_function(static_cast<std::int32_t>(n));
    }
    for (const auto& trap : startup_traps) {
        key_traps[trap.entry].code = trap.code;
        key_traps[trap.entry].alt_code = trap.alt_code;
    }
}

// One timed-event entry with timer number 0, which never fires.
void give_timed_event_entry()
{
    auto& tm = timer;
    if (tm.timed_events == nullptr) {
        return;
    }
    tm.timed_events[0] = timed_event{};
    tm.timed_events[0].in_use = 1;
    tm.timed_event_count = 1;
}

// Zeroed PC memory with its string space.
void set_up_conventional_memory()
{
    reset_conventional_memory();
    lowmem_space_init();
}

// The strings the runtime keeps for good: the empty line end, the one-space
// string of print_zone and the opcode message template.
void create_startup_strings()
{
    auto& s = startup;
    s.line_end_string = string_new_lowmem(0, 0);
    rt_string* space = string_new_lowmem(1, 0);
    if (space != nullptr && space->data != nullptr) {
        space->data[0] = ' ';
    }
    text_output.one_space_string = space;
    static constexpr char opcode_template[] = "Unknown Opcode (  )";
    s.opcode_message = string_new(0, 0);
    string_assign(s.opcode_message, string_from_bytes(opcode_template, sizeof opcode_template));
}

// A letter of an icon picture as its colour; transparent for a letter the
// palette does not have.
std::uint32_t icon_colour(char letter)
{
    for (const auto& colour : window_icon_palette) {
        if (colour.letter == letter) {
            return colour.argb;
        }
    }
    return 0;
}

// The two default window icons, the program's screen on a monitor (the
// menu's icon at 16 and 32 pixels).
void create_window_icons()
{
    std::int32_t icon = 0;
    for (const auto& picture : window_icon_art) {
        const std::int32_t size = picture.size;
        const std::int32_t handle = new_image(size, size, 32, 1);
        if (handle >= -1) {
            continue;
        }
        auto* pixels = reinterpret_cast<std::uint32_t*>(image_at(-handle).pixels);
        for (std::int32_t p = 0; p < size * size; ++p) {
            pixels[p] = icon_colour(picture.letters[p]);
        }
        // The window shows them to the desktop.
        set_window_icon(icon++, size, size, pixels);
    }
}

// A thread that cannot be started ends the run with a line that names it.
void start_thread_or_end(void (*entry)(), const char* name)
{
    const std::int32_t error = platform.start_thread(entry);
    if (error != 0) {
        error_line("The %s thread cannot be started: %s.\n", name, std::strerror(error));
        end_process(1);
    }
}

// The signal thread reports what the signal handlers only note; it runs
// before the program thread installs the first handler.
void start_signal_thread()
{
    const std::int32_t error = open_signal_pipe();
    if (error != 0) {
        error_line("The signal thread cannot be started: %s.\n", std::strerror(error));
        end_process(1);
    }
    start_thread_or_end(signal_thread, "signal");
}

// The signal thread, the program and timer threads, then the pacing thread.
void start_threads()
{
    start_signal_thread();
    start_thread_or_end(run_program_thread, "program");
    start_thread_or_end(timer_thread, "timer");
    runtime_flags.threads_started.store(1);
    start_thread_or_end(pacing_thread, "pacing");
}

// The window is made once it is wanted (at once, unless the screen starts
// hidden).
void wait_until_window_wanted()
{
    auto& s = startup;
    if (frame_producer.screen_hidden.load() == 0) {
        s.window_wanted.store(1);
    }
    while (s.window_wanted.load() == 0) {
        sleep_ms(100);
    }
}

// Too few descriptors would show later as a display that cannot be opened
// or a GL driver that does not load; the limit is the cause, and is named.
void require_free_descriptors()
{
    std::int64_t limit = 0;
    const std::int32_t free = free_descriptors(needed_free_descriptors, &limit);
    if (free < needed_free_descriptors) {
        error_line("Too few file descriptors: the limit (ulimit -n) is %lld, which leaves %d free; the program "
                   "needs %d.\n",
                   static_cast<long long>(limit), free, needed_free_descriptors);
        end_process(1);
    }
}

} // namespace

void prepare_process()
{
    ignore_broken_pipes();
    restore_child_signal();
    unblock_floating_point_signal();
    end_uncaught_exceptions_with_a_line();
    const std::int32_t error = open_missing_standard_streams();
    if (error != 0) {
        error_line("The standard streams cannot be opened on /dev/null: %s.\n", std::strerror(error));
        end_process(1);
    }
    detach_standard_error();
    require_free_descriptors();
}

void static_init_runtime()
{
    reset_font_metrics();
    images_static_init();
    reset_strings();
    reset_frame_producer();
}

void static_init_program_module()
{
    event_tables_static_init();
    reset_key_traps();
    timer_static_init();
}

std::string directory_of_executable(const std::string& path)
{
    const path_rules& rules = *platform.paths;
    const std::size_t root = rules.root_length(path.c_str());
    for (std::size_t i = path.size(); i-- > 0;) {
        if (!rules.is_separator(path[i])) {
            continue;
        }
        // A path in a root keeps its root ("/", "C:\", and a drive's
        // colon: "C:age.exe" gives "C:").
        return i < root ? path.substr(0, root) : path.substr(0, i);
    }
    return path;
}

void count_environment()
{
    startup.environment_count = environment_entry_count() + 1;
}

std::string executable_directory()
{
    std::vector<char> buffer(executable_path_buffer_bytes);
    if (platform.executable_path(buffer.data(), executable_path_buffer_bytes) < 0) {
        return {};
    }
    return directory_of_executable(buffer.data());
}

void change_to_executable_directory()
{
    // Without a directory part the whole path is handed over, which fails
    // and leaves the working directory as it was.
    const std::string directory = executable_directory();
    startup.executable_directory_missed = directory.empty() || !platform.change_directory(directory.c_str());
}

void join_command_line(int argc, char** argv)
{
    auto& s = startup;
    if (argc < 2) {
        s.command_line = string_new(0, 0);
        return;
    }
    std::int64_t total = argc - 2; // one separator between each two arguments
    for (int i = 1; i < argc; ++i) {
        total += static_cast<std::int64_t>(std::strlen(argv[i]));
    }
    s.command_line = string_new(static_cast<std::int32_t>(total), 0);
    if (s.command_line == nullptr || s.command_line->data == nullptr) {
        return;
    }
    std::uint8_t* out = s.command_line->data;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            *out++ = ' ';
        }
        const std::size_t length = std::strlen(argv[i]);
        std::memcpy(out, argv[i], length);
        out += length;
    }
}

void take_time_base()
{
    auto& s = startup;
    const std::int64_t t0_ms = platform.calendar_ms();
    std::int64_t t1 = 0;
    if (t0_ms != -1) {
        // Sleeps to the next whole second; a wake-up a little early reads
        // the same second again and sleeps the rest of it.
        const std::int64_t t0 = whole_seconds(t0_ms);
        std::int64_t now_ms = t0_ms;
        while (now_ms != -1 && whole_seconds(now_ms) == t0) {
            sleep_ms(static_cast<std::int32_t>(1000 - (now_ms - t0 * 1000)));
            now_ms = platform.calendar_ms();
        }
        t1 = now_ms != -1 ? whole_seconds(now_ms) : 0;
    }
    s.start_ms = static_cast<std::int32_t>(static_cast<std::uint32_t>(clock_ms()));
    local_clock_time local;
    if (platform.local_time(t1, &local)) {
        s.midnight_ms = (local.hour * 3600 + local.minute * 60 + local.second) * 1000;
    } else {
        s.midnight_ms = 0;
    }
}

void sample_keyboard()
{
    key_store_guard guard;
    for (std::size_t i = 0; i < sampled_keys.size(); ++i) {
        const auto& row = sampled_keys[i];
        if ((platform.key_state(row.virtual_key) & row.test) == 0) {
            continue;
        }
        if (i == 0) {
            add_held_key(row.code);
        } else {
            key_press(row.code);
        }
    }
}

// The flag bytes follow the sampled keys; the samples leave no key hits, and
// the BIOS buffer starts empty.
void settle_key_stores()
{
    update_keyboard_flags();
    drop_key_hits();
    reset_bios_key_buffer();
}

void install_layer_hooks(const program_parts& program)
{
    auto& h = layer_hooks;
    h.hardware_image_from_pixels = hardware_image_from_pixels;
    h.queue_hardware_image_free = queue_hardware_image_free;
    if (program.release_lock != nullptr) {
        h.release_lock = program.release_lock;
    }
    h.key_char = on_key_char;
    h.special_key = on_special;
    h.window_event = window_event_hook;
    // A change of the lock indicators wakes the pacing thread, which
    // follows the lock keys.
    h.lock_toggles_changed = [] { raise_wake(runtime_flags.pacing_wake); };
}

int runtime_main(int argc, char** argv, const program_parts& program)
{
    prepare_process();
    take_wait_cap_from_environment();
    startup.program_routine = program.routine;
    install_layer_hooks(program);
    prepare_gl_driver();
    platform.take_display_option(argc, argv);
    reset_presentation_state();
    apply_window_settings();
    create_handle_lists();
    apply_start_hidden();
    give_key_traps_codes();
    give_timed_event_entry();
    change_to_executable_directory();
    count_environment();
    init_font_metrics();
    reserve_startup_image_slots();
    init_scan_queue();
    variable_pool_init();
    set_up_conventional_memory();
    create_startup_strings();
    join_command_line(argc, argv);
    // Without a display the window can never open: say so before the wait
    // for the next second.
    if (startup.run_window == nullptr) {
        require_display();
    }
    take_time_base();
    sample_keyboard();
    settle_key_stores();
    reset_first_mouse_event();
    init_palettes();
    init_glyph_tables();
    build_startup_screen();
    create_window_icons();
    start_threads();
    wait_until_window_wanted();
    if (startup.run_window != nullptr) {
        startup.run_window(argc, argv);
    } else {
        window_setup(argc, argv);
    }
    return 0;
}
