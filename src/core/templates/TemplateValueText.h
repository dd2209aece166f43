#pragma once

#include <string>

#include "formats/Value.h"

namespace vantalo {

// The text a template prints for a value, and that the text filters work on:
//   text            as is
//   boolean         "1" or "0"
//   integer         decimal digits
//   double          plain decimal notation, shortest form that reads back
//                   ("0.1", "100000000000000000000", never "1e+20"); "nan", "inf"
//   Decimal         its canonical text ("12.5", "NaN")
//   date            "2024-03-05 14:30:00 +0000", the instant in UTC
//   list            the elements' text forms joined by ", "
//   dictionary      "{key = value; key = value}", keys in order
//   record          the record's own description (a colour: "#rrggbb")
//   bytes           "<n bytes>"
//   none            "" (the engine never prints none; a filter may meet it)
std::string templateText(const Value& value);
void appendTemplateText(std::string& out, const Value& value);

// Plain decimal notation of a double, as above.
std::string plainNumberText(double value);

}  // namespace vantalo
