// Random statements against a model of plain std::string values: after every
// step each live string must still hold its bytes and the lists must be
// consistent. This is what catches compaction and take-over faults.
#include "runtime/strings/string_storage.h"
#include "tests/strings/string_test_support.h"

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Drives the string system with pseudo-random operations and keeps, for each live string, a plain
// std::string of what it should hold. One step picks an operation, calls the real function and
// updates the list of live strings: consumed temporaries leave it, new results join it. Whatever
// the prediction needs is copied before the real call, because the call may overwrite or release
// its operands. After each step the real bytes, flags and list positions are compared with the
// model, and the set of live descriptors goes to the consistency check. The seed fixes the whole
// sequence, so a reported step can be reached again.
enum class model_kind : std::uint8_t { pool_variable, lowmem_variable, fixed_variable, temporary };

// Pairs a real descriptor with its expected bytes. The descriptor pointer is the identity of the
// entry, so two entries must never share one. The storage is shared so that moving or copying an
// entry leaves the bytes behind a fixed string at the same address.
struct model_string {
    rt_string* s = nullptr;
    std::string value;
    model_kind kind = model_kind::temporary;
    // The storage of a fixed variable.
    std::shared_ptr<std::vector<std::uint8_t>> storage;
};

// A step adds at most one entry, and a full list forces a release, so the list never holds more
// than 90.
constexpr std::size_t live_limit = 90;
// Counts variables ever made, not those alive. The worst case is 256 bytes below the first string,
// 62000 of ballast, 1500 of live values and 301 records of 4 bytes, the ballast's included: 64960,
// which is under the limit of 65528.
constexpr std::int32_t lowmem_variable_limit = 300;
// A long-lived conventional string that fills most of the 64 KB space, so
// that the space has to be compacted again and again.
constexpr std::size_t lowmem_ballast_bytes = 62000;
// Live conventional bytes the model allows besides the ballast; with the
// ballast and the records of lowmem_variable_limit variables this stays
// below the space's size, so the space never overflows for good.
constexpr std::size_t lowmem_budget_bytes = 1500;
// New conventional temporaries have 0 to 63 bytes; an assignment to a conventional variable
// accepts up to 64.
constexpr std::int32_t lowmem_value_limit = 64;
// Bounds the combined length of both operands. Without it, a string joined to itself and assigned
// back could double again and again.
constexpr std::size_t concat_limit = 4000;

// The public side is one step and one verify, called in turn. The private helpers each carry out
// one operation on both the real strings and the model.
class string_model {
  public:
    explicit string_model(std::uint64_t seed) : generator(seed)
    {
        // These texts are filled once and not changed afterwards, so strings made over their bytes
        // stay valid for the life of the model.
        for (auto& text : external_texts) {
            text = random_bytes(random_below(200));
        }
        ballast_text = random_bytes(lowmem_ballast_bytes);
        // Starting empty and then assigning makes the ballast a variable, so a temporaries cleanup
        // leaves it alone. It is not in live_strings either, so no random operation can pick it.
        ballast_string = string_new_lowmem(0, 0);
        string_assign(ballast_string,
                      string_from_bytes(ballast_text.data(), static_cast<std::int32_t>(lowmem_ballast_bytes)));
    }

    // Out of 100 rolls, 8 release a string, 3 clean up, 6 make a variable, 20 make a temporary, 20
    // assign, 15 concatenate, 20 extract, 5 overwrite part of a string and 3 turn one into a
    // temporary. An operation without a suitable operand returns without doing anything.
    void step()
    {
        const std::uint64_t roll = random_below(100);
        const bool crowded = live_strings.size() >= live_limit;
        if (crowded || roll < 8) {
            release_random();
        } else if (roll < 11) {
            cleanup();
        } else if (roll < 17) {
            make_variable();
        } else if (roll < 37) {
            make_temporary();
        } else if (roll < 57) {
            assign_random();
        } else if (roll < 72) {
            concat_random();
        } else if (roll < 92) {
            extract_random();
        } else if (roll < 97) {
            mid_statement_random();
        } else {
            make_temp_random();
        }
    }

    ::testing::AssertionResult verify() const
    {
        // Collects the ballast and each live descriptor, so the final check knows exactly which
        // descriptors may still be in use.
        std::unordered_set<const rt_string*> descriptors = {ballast_string};
        if (text_of(ballast_string) != ballast_text) {
            return ::testing::AssertionFailure() << "the conventional ballast lost its bytes";
        }
        for (const auto& m : live_strings) {
            // A failed insert means that a descriptor was handed out again while the model still
            // counts it as live.
            if (!descriptors.insert(m.s).second) {
                return ::testing::AssertionFailure() << "one descriptor stands for two live strings";
            }
            if (text_of(m.s) != m.value) {
                return ::testing::AssertionFailure() << "a live string lost its bytes: expected \"" << m.value
                                                     << "\", found \"" << text_of(m.s) << "\"";
            }
            if ((m.s->is_temp != 0) != (m.kind == model_kind::temporary)) {
                return ::testing::AssertionFailure() << "is_temp is wrong";
            }
            // Fixed and external strings are left out, because this back reference is only
            // expected of strings whose bytes lie in a managed area.
            if (m.s->is_fixed == 0 && m.s->is_external == 0 && area_list(m.s).entries[m.s->list_index] != m.s) {
                return ::testing::AssertionFailure() << "a live string is not at its list_index";
            }
        }
        return check_string_system(descriptors);
    }

    // Names the latest real call for the failure message. A step that returns early leaves the
    // name of an earlier call here.
    std::string last_step;

  private:
    // The engine's output is set by the C++ standard, and a plain remainder keeps the sequence the
    // same with every standard library. A bound of zero gives 0 without drawing a number.
    std::uint64_t random_below(std::uint64_t n) { return n == 0 ? 0 : generator() % n; }

    std::string random_bytes(std::uint64_t n)
    {
        std::string text(n, ' ');
        for (auto& c : text) {
            // Mostly letters and spaces (so trims and case changes have work),
            // now and then any byte.
            const std::uint64_t r = random_below(40);
            if (r < 20) {
                c = static_cast<char>('a' + random_below(26));
            } else if (r < 30) {
                c = static_cast<char>('A' + random_below(26));
            } else if (r < 36) {
                c = ' ';
            } else {
                // Zero bytes and bytes above 127 occur here too, so lengths must come from the
                // descriptor and not from a terminator.
                c = static_cast<char>(random_below(256));
            }
        }
        return text;
    }

    // Counts what the budget covers: variables and temporaries in the conventional space, without
    // the ballast. Fixed strings do not count, since the model owns their bytes.
    std::size_t lowmem_live_bytes() const
    {
        std::size_t bytes = 0;
        for (const auto& m : live_strings) {
            if (m.s->in_lowmem != 0 && m.s->is_fixed == 0) {
                bytes += m.value.size();
            }
        }
        return bytes;
    }

    // The list must not be empty: the result would be 0, which is then no valid index. Callers
    // check this first.
    std::size_t random_index() { return static_cast<std::size_t>(random_below(live_strings.size())); }

    bool is_variable(const model_string& m) const { return m.kind != model_kind::temporary; }

    // The returned pointer is good only until an entry is added or removed.
    model_string* find(const rt_string* s)
    {
        for (auto& m : live_strings) {
            if (m.s == s) {
                return &m;
            }
        }
        return nullptr;
    }

    void forget(const rt_string* s)
    {
        for (std::size_t i = 0; i < live_strings.size(); ++i) {
            if (live_strings[i].s == s) {
                // The last entry fills the gap, so order is lost and indexes and references into
                // the list become stale. If the entry is itself the last, it is moved onto itself
                // and popped at once, so its state no longer matters.
                live_strings[i] = std::move(live_strings.back());
                live_strings.pop_back();
                return;
            }
        }
    }

    // Mirrors the rule that an operation consumes temporary operands and leaves variables alone. A
    // string already forgotten is ignored, which matters when both operands are the same.
    void forget_if_temp(const rt_string* s)
    {
        const model_string* m = find(s);
        if (m != nullptr && m->kind == model_kind::temporary) {
            forget(s);
        }
    }

    // The result of an operation holds value: an operand given back (kept),
    // or a new temporary.
    void take_result(rt_string* r, const std::string& value)
    {
        // A returned operand keeps its kind, so a variable handed back by a trim or a
        // concatenation is still a variable.
        if (model_string* m = find(r)) {
            m->value = value;
            return;
        }
        live_strings.push_back({r, value, model_kind::temporary, nullptr});
    }

    void release_random()
    {
        if (live_strings.empty()) {
            return;
        }
        rt_string* s = live_strings[random_index()].s;
        last_step = "string_free";
        string_free(s);
        // Forgetting comes after the release, because it may free the storage that a fixed string
        // points to.
        forget(s);
    }

    void cleanup()
    {
        last_step = "temp_cleanup";
        // Level 1 keeps only the reserved slot 0, so all temporaries go. Their entries are dropped
        // afterwards, which keeps the storage of fixed ones alive during the call.
        temp_cleanup(1, 0);
        std::vector<model_string> kept;
        for (auto& m : live_strings) {
            if (m.kind != model_kind::temporary) {
                kept.push_back(std::move(m));
            }
        }
        live_strings = std::move(kept);
    }

    void make_variable()
    {
        const std::uint64_t which = random_below(10);
        if (which < 6) {
            last_step = "string_new(0, 0)";
            live_strings.push_back({string_new(0, 0), "", model_kind::pool_variable, nullptr});
        } else if (which < 8 && lowmem_variables < lowmem_variable_limit) {
            ++lowmem_variables;
            last_step = "string_new_lowmem(0, 0)";
            live_strings.push_back({string_new_lowmem(0, 0), "", model_kind::lowmem_variable, nullptr});
        } else {
            // The length is 1 to 12, so a fixed variable is never empty.
            auto storage = std::make_shared<std::vector<std::uint8_t>>(1 + random_below(12));
            const std::string value = random_bytes(storage->size());
            std::copy(value.begin(), value.end(), storage->begin());
            last_step = "string_new_fixed";
            rt_string* s = string_new_fixed(storage->data(), static_cast<std::int32_t>(storage->size()), 0);
            live_strings.push_back({s, value, model_kind::fixed_variable, storage});
        }
    }

    void make_temporary()
    {
        const std::uint64_t which = random_below(10);
        if (which < 5) {
            // Now and then a long one, so the pool grows.
            const std::uint64_t len = random_below(10) == 0 ? random_below(3000) : random_below(80);
            const std::string value = random_bytes(len);
            last_step = "string_new(n, 1)";
            live_strings.push_back({pool_temporary(value), value, model_kind::temporary, nullptr});
        } else if (which < 7) {
            const std::string& text = external_texts[random_below(external_texts.size())];
            // The start may equal the text's size and the length may be 0, so empty slices occur,
            // also at the very end.
            const std::uint64_t from = random_below(text.size() + 1);
            const std::uint64_t len = random_below(text.size() - from + 1);
            last_step = "string_from_bytes";
            rt_string* s = string_from_bytes(text.data() + from, static_cast<std::int32_t>(len));
            live_strings.push_back({s, text.substr(from, len), model_kind::temporary, nullptr});
        } else {
            const std::string value = random_bytes(random_below(lowmem_value_limit));
            // Skips the step rather than overfilling the space, which would end the process.
            if (lowmem_live_bytes() + value.size() > lowmem_budget_bytes) {
                return;
            }
            last_step = "string_new_lowmem(n, 1)";
            rt_string* s = string_new_lowmem(static_cast<std::int32_t>(value.size()), 1);
            std::copy(value.begin(), value.end(), s->data);
            live_strings.push_back({s, value, model_kind::temporary, nullptr});
        }
    }

    void assign_random()
    {
        std::vector<std::size_t> variables;
        for (std::size_t i = 0; i < live_strings.size(); ++i) {
            if (is_variable(live_strings[i])) {
                variables.push_back(i);
            }
        }
        if (variables.empty()) {
            return;
        }
        model_string& dst = live_strings[variables[random_below(variables.size())]];
        const model_string& src = live_strings[random_index()];
        // The old bytes of the destination are added to the budget because the new value replaces
        // them. With 1480 live bytes, a destination of 40 and a source of 60, the sum 1540 equals
        // 1500 + 40 and passes, leaving 1500.
        if (dst.kind == model_kind::lowmem_variable &&
            (src.value.size() > lowmem_value_limit ||
             lowmem_live_bytes() + src.value.size() > lowmem_budget_bytes + dst.value.size())) {
            return;
        }
        std::string value = src.value;
        if (dst.kind == model_kind::fixed_variable) {
            // A fixed variable keeps its length: a short value is padded with spaces and a long
            // one is cut.
            value.resize(dst.value.size(), ' ');
        }
        // Plain pointers are kept because forgetting an entry invalidates the references into the
        // list.
        rt_string* d = dst.s;
        rt_string* s = src.s;
        last_step = "string_assign";
        EXPECT_EQ(string_assign(d, s), d);
        find(d)->value = value;
        if (s != d) {
            forget_if_temp(s);
        }
    }

    void concat_random()
    {
        if (live_strings.empty()) {
            return;
        }
        const model_string& a = live_strings[random_index()];
        const model_string& b = live_strings[random_index()];
        if (a.value.size() + b.value.size() > concat_limit) {
            return;
        }
        rt_string* sa = a.s;
        rt_string* sb = b.s;
        const std::string value = a.value + b.value;
        const bool a_empty = a.value.empty();
        const bool b_empty = b.value.empty();
        last_step = "string_concat";
        rt_string* r = string_concat(sa, sb);
        // The second operand is tested first, so joining two empty strings is expected to return
        // the first.
        if (b_empty) {
            EXPECT_EQ(r, sa);
        } else if (a_empty) {
            EXPECT_EQ(r, sb);
        } else {
            // Checked while the operands are still listed, so a result that reuses one of them is
            // noticed.
            EXPECT_TRUE(find(r) == nullptr);
            forget_if_temp(sa);
            forget_if_temp(sb);
        }
        take_result(r, value);
    }

    // One of the extractions, trims or case changes, with its model.
    void extract_random()
    {
        if (live_strings.empty()) {
            return;
        }
        const model_string& x = live_strings[random_index()];
        rt_string* s = x.s;
        const std::string before = x.value;
        const auto len = static_cast<std::int32_t>(before.size());
        // Ranges from -2 to len + 1, so negative, zero and too large arguments all occur. For 5
        // bytes that is -2 to 6.
        const auto n = static_cast<std::int32_t>(random_below(static_cast<std::uint64_t>(len) + 4)) - 2;
        const auto start = static_cast<std::int32_t>(random_below(static_cast<std::uint64_t>(len) + 4)) - 2;
        std::string value;
        rt_string* r = nullptr;
        switch (random_below(7)) {
        case 0:
            last_step = "string_left";
            r = string_left(s, n);
            value = before.substr(0, static_cast<std::size_t>(std::clamp(n, 0, len)));
            break;
        case 1: {
            last_step = "string_right";
            r = string_right(s, n);
            const std::int32_t keep = std::clamp(n, 0, len);
            value = before.substr(static_cast<std::size_t>(len - keep));
            break;
        }
        case 2: {
            const bool has_n = random_below(2) == 0;
            last_step = "string_mid";
            r = string_mid(s, start, n, has_n ? 1 : 0);
            value = model_mid(before, start, n, has_n);
            break;
        }
        case 3:
            last_step = "string_ltrim";
            r = string_ltrim(s);
            // For an empty or all-blank string the search finds nothing, and the minimum turns
            // that into the size, giving an empty result.
            value = before.substr(std::min(before.find_first_not_of(' '), before.size()));
            break;
        case 4:
            last_step = "string_rtrim";
            r = string_rtrim(s);
            // When nothing but spaces is found, adding 1 to npos wraps to 0, so the result is
            // empty.
            value = before.substr(0, before.find_last_not_of(' ') + 1);
            break;
        case 5:
            last_step = "string_ucase";
            r = string_ucase(s);
            value = model_case(before, true);
            break;
        default:
            last_step = "string_lcase";
            r = string_lcase(s);
            value = model_case(before, false);
            break;
        }
        if (r != s) {
            EXPECT_TRUE(find(r) == nullptr);
            forget_if_temp(s);
        } else {
            // Getting the same descriptor back is allowed in two cases: a pool temporary may be
            // edited in place, and other strings may be returned only if the operation changes
            // nothing.
            EXPECT_TRUE(is_pool_temporary(s) || value == before) << last_step << " changed a variable";
        }
        take_result(r, value);
    }

    // Positions count from 1, and those before the text use up part of the count. For "hello" with
    // start -1 and n 4, the count becomes 4 - 2 = 2 and the result is "he". Without n the rest of
    // the text is taken.
    static std::string model_mid(const std::string& text, std::int32_t start, std::int32_t n, bool has_n)
    {
        const auto len = static_cast<std::int64_t>(text.size());
        std::int64_t first = start;
        std::int64_t count = has_n ? n : len;
        if (first < 1) {
            if (has_n) {
                count += first - 1;
            }
            first = 1;
        }
        if (first > len || count <= 0) {
            return {};
        }
        return text.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(count));
    }

    // Changes ASCII letters only, independent of the locale; the other byte values must pass
    // through untouched.
    static std::string model_case(std::string text, bool upper)
    {
        for (auto& c : text) {
            if (upper && c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 32);
            } else if (!upper && c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c + 32);
            }
        }
        return text;
    }

    void mid_statement_random()
    {
        if (live_strings.empty()) {
            return;
        }
        model_string& dst = live_strings[random_index()];
        if (!is_variable(dst) || dst.value.empty()) {
            return;
        }
        const model_string& src = live_strings[random_index()];
        const auto len = static_cast<std::int32_t>(dst.value.size());
        const auto start = static_cast<std::int32_t>(1 + random_below(static_cast<std::uint64_t>(len)));
        const auto n = static_cast<std::int32_t>(random_below(8));
        const bool has_n = random_below(2) == 0;
        std::string value = dst.value;
        // The overwrite stops at the end of the destination, the end of the source or after n
        // bytes, whichever comes first. "abcdef" from 5 with "XYZ" has room for 2 and becomes
        // "abcdXY", so the length never changes.
        std::size_t count = std::min(value.size() - static_cast<std::size_t>(start - 1), src.value.size());
        if (has_n) {
            count = std::min(count, static_cast<std::size_t>(n));
        }
        // The piece is copied before the write, which settles the overlap when both are one
        // string: "abcdef" written into itself from 3 gives "ababcd".
        value.replace(static_cast<std::size_t>(start - 1), count, src.value.substr(0, count));
        rt_string* d = dst.s;
        rt_string* s = src.s;
        last_step = "string_mid_statement";
        string_mid_statement(d, start, n, s, has_n ? 1 : 0);
        find(d)->value = value;
        if (s != d) {
            forget_if_temp(s);
        }
    }

    void make_temp_random()
    {
        if (live_strings.empty()) {
            return;
        }
        model_string& m = live_strings[random_index()];
        last_step = "string_make_temp";
        EXPECT_EQ(string_make_temp(m.s), m.s);
        // The entry keeps its storage, because a fixed string turned into a temporary still points
        // to it.
        m.kind = model_kind::temporary;
    }

    std::mt19937_64 generator;
    std::vector<model_string> live_strings;
    std::array<std::string, 8> external_texts;
    std::int32_t lowmem_variables = 0;
    rt_string* ballast_string = nullptr;
    std::string ballast_text;
};

class random_statements : public string_system_test, public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(random_statements, keep_every_string_and_every_list_consistent)
{
    constexpr std::int32_t steps = 60000;
    string_model model(GetParam());
    for (std::int32_t i = 0; i < steps; ++i) {
        model.step();
        const auto ok = model.verify();
        ASSERT_TRUE(ok) << "seed " << GetParam() << ", step " << i << " (" << model.last_step << ")";
        // The EXPECT checks inside a step do not stop the test, so this ends the run at the first
        // step that fails one.
        ASSERT_FALSE(::testing::Test::HasFailure()) << "seed " << GetParam() << ", step " << i;
    }
    // A pending error would turn later assignments into no-ops, so the run must not have raised
    // one.
    EXPECT_EQ(runtime_flags.pending_error.load(), 0U);
}

// clang-format off
constexpr std::uint64_t random_seeds[] = {
    1,
    2,
    3,
    20240601,
    977,
    31337,
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(string_model, random_statements, ::testing::ValuesIn(random_seeds));

} // namespace
