// The Linux implementations installed in the platform record.
#pragma once

#include <cstdint>

struct local_clock_time;

std::int32_t executable_path_linux(char* buffer, std::int32_t size);
std::int64_t calendar_ms_linux();
std::int32_t start_thread_linux(void (*entry)());
bool local_time_linux(std::int64_t seconds, local_clock_time* out);
bool change_directory_linux(const char* path);
