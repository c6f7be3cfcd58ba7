// The leak checker's interface, which comes with AddressSanitizer only;
// AGE_HAVE_LSAN_INTERFACE says whether it is there.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define AGE_HAVE_LSAN_INTERFACE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define AGE_HAVE_LSAN_INTERFACE 1
#endif
#endif
