// The Linux implementations installed in the platform record.
#pragma once

#include <cstdint>

// Plain functions over system calls; those for paths, time and threads report failure through
// their return value, and results of several fields go through a caller's pointer.
struct file_facts;
struct local_clock_time;

// Returns the length without the terminating zero, or -1; a size of 256 leaves room for 255 bytes
// of path.
std::int32_t executable_path_linux(char* buffer, std::int32_t size);
std::int64_t calendar_ms_linux();
std::int32_t start_thread_linux(void (*entry)());
bool local_time_linux(std::int64_t seconds, local_clock_time* out);
bool change_directory_linux(const char* path);

bool look_at_file_linux(const char* name, file_facts* out);
std::int32_t open_file_linux(const char* name);
bool look_at_open_file_linux(std::int32_t file, file_facts* out);
std::int64_t read_file_linux(std::int32_t file, std::int64_t offset, std::uint8_t* buffer, std::int64_t size_bytes);
void close_file_linux(std::int32_t file);
bool delete_file_linux(const char* name);
bool is_directory_linux(const char* path);
