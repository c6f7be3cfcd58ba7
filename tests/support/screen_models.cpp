/*
 * Checks a page dump against the model text kept for it, or writes the dump out as a new model
 * when the environment asks for that. A check reads the model whole, walks both texts line by line
 * and reports the first line that differs, after saving the actual dump for the diff tool.
 */
#include "tests/support/screen_models.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#ifndef AGE_SCREEN_MODEL_DIR
#error AGE_SCREEN_MODEL_DIR names the folder of the models
#endif

namespace {

// A file that cannot be opened gives an empty string, which the caller reports as a missing model.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first line where two dumps differ, 1-based; 0 when they are equal.
std::size_t first_differing_line(const std::string& a, const std::string& b, std::string& line_a, std::string& line_b)
{
    std::istringstream in_a(a);
    std::istringstream in_b(b);
    for (std::size_t n = 1;; ++n) {
        const bool more_a = static_cast<bool>(std::getline(in_a, line_a));
        const bool more_b = static_cast<bool>(std::getline(in_b, line_b));
        if (!more_a && !more_b) {
            return 0;
        }
        if (more_a != more_b || line_a != line_b) {
            return n;
        }
    }
}

} // namespace

::testing::AssertionResult matches_screen_model(const std::string& name, const std::string& dump)
{
    const std::string file = name + ".txt";
    // This comes before the model is read, so a model that does not exist yet can be written.
    if (const char* out = std::getenv("AGE_SCREEN_MODEL_OUT")) {
        std::ofstream(std::string(out) + "/" + file, std::ios::binary) << dump;
        return ::testing::AssertionSuccess();
    }
    const std::string model_path = std::string(AGE_SCREEN_MODEL_DIR) + "/" + file;
    const std::string model = read_file(model_path);
    if (model.empty()) {
        return ::testing::AssertionFailure() << "no model " << model_path;
    }
    std::string model_line;
    std::string actual_line;
    const std::size_t line = first_differing_line(model, dump, model_line, actual_line);
    if (line == 0) {
        return ::testing::AssertionSuccess();
    }
    const std::string actual_path = name + ".actual.txt";
    std::ofstream(actual_path, std::ios::binary) << dump;
    return ::testing::AssertionFailure() << name << ": line " << line << " differs\n model:  " << model_line
                                         << "\n actual: " << actual_line << "\ncells: tools/screen_model_diff.py "
                                         << model_path << " " << actual_path;
}
