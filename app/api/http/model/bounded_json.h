#pragma once
// Reads outside JSON text with limits on nesting and on the members of one object, so a hostile answer costs
// neither the stack (our readers and writers recurse) nor quadratic time (the ordered object inserts linearly).

#include "app/utils/json_fields.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace larkvale::api::json {

struct ParseLimits {
    int maxDepth = 64;
    std::size_t maxMembers = 2000; // of one object; arrays are not limited (inserting into them is cheap)
};

// Whether the text stays within the limits, judged by one pass over its brackets, separators and strings,
// without building anything. Malformed text may pass; the parser then refuses it.
bool withinLimits(std::string_view text, const ParseLimits &limits = {});

// The parsed value, or nothing when the text is not JSON or goes beyond the limits.
std::optional<Json> parseBounded(std::string_view text, const ParseLimits &limits = {});

} // namespace larkvale::api::json
