#pragma once

#include <string_view>

#include "formats/Value.h"

namespace vantalo {

// What a dotted path names inside one element of a list a marker walks: entries
// of dictionaries and properties of records, step by step; none where a step
// finds nothing.
Value valueAtPath(const Value& element, std::string_view path);

}  // namespace vantalo
