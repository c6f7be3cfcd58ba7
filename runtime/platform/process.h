// The operating system's services that reset_platform installs in the
// platform record: process_linux.cpp and files_linux.cpp on Linux,
// process_win32.cpp and files_win32.cpp on Windows, process_web.cpp and
// files_web.cpp on a page; process_posix.cpp serves Linux and a page.
#pragma once

#include <cstdint>

struct file_facts;
struct local_clock_time;
struct path_rules;

// The system's path rules (posix_paths or windows_paths).
extern const path_rules system_paths;

std::int32_t system_executable_path(char* buffer, std::int32_t size);
std::int64_t system_calendar_ms();
std::int32_t system_start_thread(void (*entry)());
bool system_local_time(std::int64_t seconds, local_clock_time* out);
bool system_change_directory(const char* path);
// The limit of the process's address space in kB (ulimit -v), 0 for none.
std::uint64_t system_address_space_limit_kb();

bool system_look_at_file(const char* name, file_facts* out);
std::int32_t system_open_file(const char* name);
bool system_look_at_open_file(std::int32_t file, file_facts* out);
std::int64_t system_read_file(std::int32_t file, std::int64_t offset, std::uint8_t* buffer, std::int64_t size_bytes);
void system_close_file(std::int32_t file);
bool system_delete_file(const char* name);
bool system_is_directory(const char* path);
