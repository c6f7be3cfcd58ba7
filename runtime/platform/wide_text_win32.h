// UTF-8, which the runtime keeps every name and text in, and the UTF-16
// that Windows' wide-character calls take.
#pragma once

#include <string>

// Empty for an empty text, or for one that is not UTF-8.
std::wstring wide_of_utf8(const char* text);
std::string utf8_of_wide(const wchar_t* text);

// Code page 437 bytes (the screen's characters) as UTF-16; control codes
// stay control codes, so a line feed still breaks the line.
std::wstring wide_of_code_page_437(const char* text);
