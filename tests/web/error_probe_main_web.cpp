// The page's program built to fail in statement 3 (program/'s error probe),
// for the tests of the error box as the page's dialog, which the tests
// answer as a person would. It also lets the tests read the keyboard's
// flag byte, which follows the lock states the page's key events carry and
// which nothing on the screen shows, and show an "Alert" box, which the
// program shows only for failures it survives.
#include "program/program_main.h"
#include "runtime/base/conventional_memory.h"
#include "runtime/base/shared_memory.h"
#include "runtime/platform/message_box.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/web/platform_web.h"

#include <atomic>
#include <emscripten/emscripten.h>
#include <thread>

namespace {

// The button the probe's alert was answered with; 0 while it is up.
std::atomic<int> alert_answer{0};

} // namespace

extern "C" EMSCRIPTEN_KEEPALIVE int probe_keyboard_flags()
{
    return shared_load_u8(conventional_address(bios_keyboard_flags_1));
}

// An "Alert" box from a thread of its own (a box waits for its button,
// which the page's thread may not).
extern "C" EMSCRIPTEN_KEEPALIVE void probe_alert()
{
    alert_answer.store(0);
    std::thread([] { alert_answer.store(message_box("The probe's alert", "Alert", box_ok)); }).detach();
}

extern "C" EMSCRIPTEN_KEEPALIVE int probe_alert_answer()
{
    return alert_answer.load();
}

int main(int argc, char** argv)
{
    install_web_platform();
    return program_main(argc, argv);
}
