#pragma once

#include <string>

namespace vt::format {

// The two ways a double is written. Both lay out the same shortest digits
// that read back as the same double.

// ECMAScript Number-to-String, the canonical form's number: "0" for both
// zeros; non-finite values give "NaN", "Infinity" and "-Infinity" as in
// ECMAScript (the canonical writer refuses them before they get here).
std::string ecmascript_number(double d);
// The stored files' double form: 1.0, -0.0, 1e+16, 1e-6; "null" if not
// finite.
std::string pretty_double(double d);

// Appending variants, for the writers' hot paths.
void append_ecmascript_number(std::string& out, double d);
void append_pretty_double(std::string& out, double d);

}  // namespace vt::format
