// The field rules of line input: splitting a line into fields, the kind of
// each variable, clearing the variables at entry and testing the field
// being typed.
#include "runtime/input/line_fields.h"

#include "runtime/input/line_input.h"
#include "runtime/strings/number_field.h"
#include "runtime/strings/rt_string.h"

#include <cstring>

namespace {

bool integer_kind(std::uint32_t width, bool is_unsigned, number_kind* kind)
{
    switch (width) {
    case 8:
        *kind = is_unsigned ? number_kind::uint8 : number_kind::int8;
        return true;
    case 16:
        *kind = is_unsigned ? number_kind::uint16 : number_kind::int16;
        return true;
    case 32:
        *kind = is_unsigned ? number_kind::uint32 : number_kind::int32;
        return true;
    case 64:
        *kind = is_unsigned ? number_kind::uint64 : number_kind::int64;
        return true;
    default:
        return false;
    }
}

bool floating_kind(std::uint32_t width, number_kind* kind)
{
    switch (width) {
    case 32:
        *kind = number_kind::single;
        return true;
    case 64:
        *kind = number_kind::double_precision;
        return true;
    case 256:
        *kind = number_kind::extended;
        return true;
    default:
        return false;
    }
}

// Integers of up to 32 bits with bit 24 are read but never stored.
bool never_written(std::uint32_t type)
{
    const std::uint32_t width = type & input_type_width_mask;
    return (type & (input_type_not_written | input_type_floating | input_type_string)) == input_type_not_written &&
           width <= 32;
}

} // namespace

bool split_last_field(const std::uint8_t* line, std::int32_t length, std::int32_t n, bool whole_line, last_field* out)
{
    last_field f;
    quote_state quote = quote_state::none;
    bool at_start = true;
    for (std::int32_t i = 0; i < length; ++i) {
        const std::uint8_t c = line[i];
        if (c == ',' && quote != quote_state::inside && !whole_line) {
            quote = quote_state::none;
            f = {f.index + 1, i + 1, 0};
            if (f.index > n) {
                return false; // more fields than variables
            }
            at_start = true;
        } else if (c == '"' && at_start && !whole_line) {
            quote = quote_state::inside;
            at_start = false; // a second mark closes the quotes
            f.start = i + 1;
        } else if (c == '"' && quote == quote_state::inside) {
            quote = quote_state::closed;
        } else if (quote == quote_state::closed) {
            return false; // only a comma may follow a closing quotation mark
        } else {
            f.length += 1;
            at_start = false;
        }
    }
    *out = f;
    return true;
}

bool input_kind_of(std::uint32_t type, number_kind* kind)
{
    const std::uint32_t width = type & input_type_width_mask;
    if ((type & input_type_floating) != 0) {
        return floating_kind(width, kind);
    }
    return integer_kind(width, (type & input_type_unsigned) != 0, kind);
}

bool input_type_valid(std::uint32_t type)
{
    number_kind kind{};
    return (type & input_type_string) != 0 || input_kind_of(type, &kind);
}

void clear_input_variable(std::uint32_t type, void* target)
{
    if ((type & input_type_string) != 0) {
        // A fixed-length string assigned nothing is filled with spaces.
        string_assign(static_cast<rt_string*>(target), string_from_bytes(nullptr, 0));
        return;
    }
    if ((type & input_type_not_written) != 0) {
        return;
    }
    number_kind kind{};
    if (input_kind_of(type, &kind)) {
        // The value's own bytes: an extended variable's width word says 256
        // bits, more than the value occupies.
        std::memset(target, 0, static_cast<std::size_t>(number_kind_bytes(kind)));
    }
}

bool accept_input_field(std::uint32_t type, void* target, rt_string* field)
{
    if ((type & input_type_string) != 0) {
        auto* variable = static_cast<rt_string*>(target);
        if (variable->is_fixed != 0 && field->len > variable->len) {
            return false;
        }
        string_assign(variable, field);
        return true;
    }
    number_kind kind{};
    if (!input_kind_of(type, &kind)) {
        return false;
    }
    alignas(16) std::uint8_t unused[16];
    return number_field_accept(field, kind, never_written(type) ? unused : target);
}
