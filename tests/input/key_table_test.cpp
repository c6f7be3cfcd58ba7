// Every value of the compiled BIOS key table against the table its
// description gives (docs/key_table.md, read by tools/generate_key_table.py
// when the tests are built).
#include "key_table_from_text.h"
#include "runtime/input/key_table.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Equal dimensions let one pair of indices run over both tables; a missing row stops the build
// instead of reading out of range.
static_assert(key_table_from_text.size() == key_table.size());
static_assert(key_table_from_text[0].size() == key_table[0].size());

std::string column_name(std::size_t column)
{
    if (column == key_column_id) {
        return "id";
    }
    if (column == key_column_scan) {
        return "scan code";
    }
    // State columns are numbered from key_column_state, so that column itself is reported as state
    // 0.
    return "state " + std::to_string(column - key_column_state);
}

TEST(key_table, every_row_and_value_is_the_one_its_description_gives)
{
    std::int32_t differences = 0;
    for (std::size_t row = 0; row < key_table.size(); ++row) {
        for (std::size_t column = 0; column < key_table_columns; ++column) {
            const std::int32_t described = key_table_from_text[row][column];
            const std::int32_t compiled = key_table[row][column];
            // The count goes up just for a differing value, because && skips the increment
            // otherwise. The first 20 are printed in full, and later ones still count towards the
            // total checked at the end.
            if (compiled != described && ++differences <= 20) {
                ADD_FAILURE() << "row " << row << ", " << column_name(column) << ": 0x" << std::hex << compiled
                              << ", described as 0x" << described;
            }
        }
    }
    EXPECT_EQ(differences, 0) << "values differ from the description";
}

} // namespace
