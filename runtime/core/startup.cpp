#include "runtime/core/startup.h"

#include "runtime/core/base/conventional_memory.h"
#include "runtime/core/base/runtime_alloc.h"
#include "runtime/core/base/settings.h"
#include "runtime/core/events.h"
#include "runtime/core/pacing.h"
#include "runtime/core/timer.h"
#include "runtime/display/fonts/fonts.h"
#include "runtime/display/fonts/palettes.h"
#include "runtime/display/frame_producer.h"
#include "runtime/display/gl_state.h"
#include "runtime/display/handle_list.h"
#include "runtime/display/hardware_images.h"
#include "runtime/display/mouse_events.h"
#include "runtime/display/window.h"
#include "runtime/input/key_traps.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/images.h"
#include "runtime/strings/rt_string.h"
#include "runtime/strings/variable_pool.h"

#include <array>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr std::int32_t executable_path_buffer_bytes = 65536;

// Record sizes of the five start-up handle lists; the 64-byte one holds the
// hardware images.
constexpr std::array<std::int32_t, startup_handle_list_count> startup_list_record_bytes{8, 20, 20, 64, 112};
constexpr std::size_t hardware_image_list = 3;

// Start-up step 17: the keys sampled, in order. The first row goes straight
// into held_keys; the others are pressed.
struct sampled_key {
    std::int32_t virtual_key;
    std::uint16_t test;
    std::int32_t code;
};
constexpr std::array<sampled_key, 10> sampled_keys{{
    {vk_scroll_lock, key_state_toggled, key_scroll_lock_state},
    {vk_scroll_lock, key_state_down, key_scroll_lock},
    {vk_left_shift, key_state_down, key_left_shift},
    {vk_right_shift, key_state_down, key_right_shift},
    {vk_left_control, key_state_down, key_left_ctrl},
    {vk_right_control, key_state_down, key_right_ctrl},
    {vk_left_alt, key_state_down, key_left_alt},
    {vk_right_alt, key_state_down, key_right_alt},
    {vk_caps_lock, key_state_toggled, key_caps_lock},
    {vk_num_lock, key_state_toggled, key_num_lock},
}};

// Trapped keys that start-up names: entry, key-hit code, second runtime code.
struct startup_trap {
    std::size_t entry;
    std::int32_t code;
    std::int32_t alt_code;
};
constexpr std::array<startup_trap, 6> startup_traps{{
    {11, 0x4800, 100264}, // up
    {12, 0x4B00, 100260}, // left
    {13, 0x4D00, 100262}, // right
    {14, 0x5000, 100258}, // down
    {30, 0x8500, 0},      // F11
    {31, 0x8600, 0},      // F12
}};

void (*program_entry)() = nullptr;

void run_program_thread()
{
    if (program_entry != nullptr) {
        program_entry();
    }
}

// Step 1.
void reset_presentation_state()
{
    reset_gl_state();
    reset_frame_slots();
}

// Step 2: the settings that change the window's start values.
void apply_window_settings()
{
    if (user_resizable) {
        window.lock_window_to_frame = 0;
    }
    if (initial_resize_mode != 0) {
        window.resize_mode = initial_resize_mode;
    }
}

// Step 4.
void apply_start_hidden()
{
    if (start_hidden) {
        frame_producer.screen_hidden.store(1);
    }
}

// Step 3.
void create_handle_lists()
{
    auto& s = startup;
    for (std::size_t i = 0; i < startup_handle_list_count; ++i) {
        s.handle_lists[i] = list_new(startup_list_record_bytes[i]);
    }
    hardware_images = s.handle_lists[hardware_image_list];
}

// Step 5.
void give_key_traps_codes()
{
    for (std::size_t n = 1; n <= 10; ++n) {
        key_traps[n].code = static_cast<std::int32_t>(0x3B00 + (n - 1) * 256); // F1 to F10
    }
    for (const auto& trap : startup_traps) {
        key_traps[trap.entry].code = trap.code;
        key_traps[trap.entry].alt_code = trap.alt_code;
    }
}

// Step 6: one entry with timer number 0, which never fires.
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

// Step 13.
void set_up_conventional_memory()
{
    reset_conventional_memory();
    lowmem_space_init();
}

// Step 14.
void create_startup_strings()
{
    auto& s = startup;
    s.line_end_string = string_new_lowmem(0, 0);
    s.one_space_string = string_new_lowmem(1, 0);
    if (s.one_space_string != nullptr && s.one_space_string->data != nullptr) {
        s.one_space_string->data[0] = ' ';
    }
    static constexpr char opcode_template[] = "Unknown Opcode (  )";
    s.opcode_message = string_new(0, 0);
    string_assign(s.opcode_message, string_from_bytes(opcode_template, sizeof opcode_template));
}

// Step 18 and 19.
void settle_key_stores()
{
    update_keyboard_flags();
    drop_key_hits();
    reset_bios_key_buffer();
}

// Step 23: the two default window icons, a framed square in the screen's
// colours.
void create_window_icons()
{
    for (const std::int32_t size : {16, 32}) {
        const std::int32_t handle = new_image(size, size, 32, 1);
        if (handle >= -1) {
            continue;
        }
        auto* pixels = reinterpret_cast<std::uint32_t*>(image_at(-handle).pixels);
        for (std::int32_t y = 0; y < size; ++y) {
            for (std::int32_t x = 0; x < size; ++x) {
                const bool edge = x == 0 || y == 0 || x == size - 1 || y == size - 1;
                pixels[y * size + x] = edge ? 0xFFAAAAAAU : 0xFF0000AAU;
            }
        }
    }
}

// Step 24.
void start_threads()
{
    std::thread(run_program_thread).detach();
    std::thread(timer_thread).detach();
    startup.threads_started.store(1);
    std::thread(pacing_thread).detach();
}

// Step 25.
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

} // namespace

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
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return path;
    }
    // A path in the root directory keeps its root.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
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
    if (!directory.empty()) {
        platform.change_directory(directory.c_str());
    }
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
    const std::int64_t t0 = platform.calendar_seconds();
    std::int64_t t1 = 0;
    if (t0 != -1) {
        do {
            t1 = platform.calendar_seconds();
        } while (t1 == t0);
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

int runtime_main(int argc, char** argv, void (*program_routine)())
{
    program_entry = program_routine;
    reset_presentation_state();          // 1
    apply_window_settings();             // 2
    create_handle_lists();               // 3
    apply_start_hidden();                // 4
    give_key_traps_codes();              // 5
    give_timed_event_entry();            // 6
    change_to_executable_directory();    // 7
    count_environment();                 // 8
    init_font_metrics();                 // 9
    reserve_startup_image_slots();       // 10
    init_scan_queue();                   // 11
    variable_pool_init();                // 12
    set_up_conventional_memory();        // 13
    create_startup_strings();            // 14
    join_command_line(argc, argv);       // 15
    take_time_base();                    // 16
    sample_keyboard();                   // 17
    settle_key_stores();                 // 18, 19
    reset_first_mouse_event();           // 20
    init_palettes();                     // 21
    init_glyph_tables();                 // 21
    build_startup_screen();              // 22
    create_window_icons();               // 23
    start_threads();                     // 24
    wait_until_window_wanted();          // 25
    if (startup.run_window != nullptr) { // 26
        startup.run_window(argc, argv);
    } else {
        window_setup(argc, argv);
    }
    return 0; // 27
}
