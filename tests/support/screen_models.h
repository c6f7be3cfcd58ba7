// Golden screens: whole 80 x 25 pages, as cell dumps (page_cell_dump),
// against their models in tests/screen/model.
//
// With AGE_SCREEN_MODEL_OUT set to a directory, a dump is written there
// instead of compared (tools/screen_model_update.py does this). A mismatch
// leaves the dump as NAME.actual.txt in the test's working directory and
// names the tools/screen_model_diff.py command that shows the cells.
#pragma once

#include <gtest/gtest.h>
#include <string>

// The dump of a page against the model NAME.txt.
::testing::AssertionResult matches_screen_model(const std::string& name, const std::string& dump);
