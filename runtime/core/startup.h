// Process start-up: static initialisation and the steps of main.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct rt_string;
struct handle_list;

constexpr std::int32_t startup_handle_list_count = 5;

struct startup_record {
    // The main thread may create the window.
    std::atomic<std::int32_t> window_wanted{0};
    // Console mode only: the console belongs to this process alone.
    std::int32_t console_alone = 0;
    // Entries of the environment plus one for its terminating null.
    std::int32_t environment_count = 0;
    // The arguments after the program name, joined by single spaces.
    rt_string* command_line = nullptr;
    // Start-up looked for the executable's directory and could not make it
    // the working directory (no /proc, or the change failed): the working
    // directory is still the invoking one. Main thread, before the program
    // thread starts.
    bool executable_directory_missed = false;
    // Low 32 bits of clock_ms() just after a whole second began.
    std::int32_t start_ms = 0;
    // Milliseconds from local midnight to that second.
    std::int32_t midnight_ms = 0;
    // The empty non-temporary string that ends lines.
    rt_string* line_end_string = nullptr;
    // Message template of the interrupt emulation.
    rt_string* opcode_message = nullptr;
    // The five handle lists of start-up; index 3 is the hardware-image store.
    handle_list* handle_lists[startup_handle_list_count] = {};
    // Opens the window and runs its event loop; tests put a stand-in here
    // to run start-up without a window.
    void (*run_window)(int argc, char** argv) = nullptr;
    // The program's routine, which the program thread runs.
    void (*program_routine)() = nullptr;
};

// What a program hands the runtime: its routine, and the calls the lower
// layers make into it.
struct program_parts {
    void (*routine)() = nullptr;
    // Releases the memory-block lock of a freed image (the program's lock
    // pool); null when the program keeps no locks.
    void (*release_lock)(void* lock_record) = nullptr;
};

extern startup_record startup;

void reset_startup();

// Static initialisation of the runtime's tables.
void static_init_runtime();
// Static initialisation of the program module's tables.
void static_init_program_module();

// The process entry: runs start-up, starts the threads with the program's
// routine on the program thread, then hands the main thread to the window.
// Returns only if the window's event loop does.
int runtime_main(int argc, char** argv, const program_parts& program);

// Fills the layer hooks: the screen's hardware-image copies and frees reach
// the display, the window's keys and window events the keyboard
// translation, freed images' locks the program, and a change of the lock
// indicators wakes the pacing thread.
void install_layer_hooks(const program_parts& program);

// --- single steps, exposed for tests ---

// Before anything opens a descriptor or writes a line: a broken pipe makes a
// write fail instead of ending the process, an ended child waits to be
// reaped, an exception that nothing catches ends with a line, the closed
// standard streams are opened on /dev/null, standard error becomes this
// process's own and never blocks, and enough descriptors must be free for
// the window's connections and the GL driver (one line and status 1
// otherwise).
void prepare_process();

// Directory part of an executable path: everything before the last
// separator of the system's path rules (a root or a drive's colon stays);
// the whole path when it has none.
std::string directory_of_executable(const std::string& path);
// directory_of_executable of the running executable's path; empty when the
// path cannot be had.
std::string executable_directory();
// Changes to the executable's directory.
void change_to_executable_directory();
// Joins arguments 1 to argc - 1 with single spaces.
void join_command_line(int argc, char** argv);
// Entries of the environment plus one.
void count_environment();
// Waits for the next whole second and takes the time base.
void take_time_base();
// The lock and modifier keys already on or down.
void sample_keyboard();
// After the sampling: the flag bytes from the held keys, no key hits left
// behind, an empty BIOS buffer.
void settle_key_stores();
