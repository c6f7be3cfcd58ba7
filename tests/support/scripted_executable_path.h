// Stand-ins for the platform's executable path, so a test chooses where the
// executable seems to lie.
#pragma once

#include <cstdint>
#include <string>

// The path scripted_executable_path answers with.
extern std::string scripted_executable;

// Copies scripted_executable into buffer; -1 when it does not fit.
std::int32_t scripted_executable_path(char* buffer, std::int32_t size);
// Always -1: the path cannot be had.
std::int32_t failing_executable_path(char* buffer, std::int32_t size);
