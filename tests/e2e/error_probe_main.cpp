// The program built to fail in statement 3, with a responder that answers
// the error box as the first argument says (yes or no) instead of showing it.
#include "program/program_main.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/x11/platform_x11.h"

#include <cstring>

namespace {

bool answer_yes = true;

std::int32_t scripted_answer(const char*, const char*, std::uint32_t type)
{
    if ((type & box_yes_no) == 0) {
        return box_result_ok;
    }
    return answer_yes ? box_result_yes : box_result_no;
}

} // namespace

int main(int argc, char** argv)
{
    answer_yes = !(argc > 1 && std::strcmp(argv[1], "no") == 0);
    install_x11_platform();
    platform.message_box = scripted_answer;
    return program_main(argc, argv);
}
