// Text <-> real conversions of the standard library. Both use "." as the decimal separator whatever
// the process locale: scripts exchange numbers with chat peers and databases, not with a desktop user.
#pragma once

#include <string>
#include <string_view>

namespace qova {

// Fixed notation with exactly 12 digits after ".", no exponent and nothing added on the left:
// 1.5 gives "1.500000000000", -2 gives "-2.000000000000". A value that rounds to zero has no sign.
// Not-a-number and the infinities give "NAN", "INF" and "-INF".
std::string FloatToText(long double value);

enum class TextToFloatStatus { kOk, kNotANumber, kOverflow };

// Optional leading spaces, an optional sign, digits with an optional "." and more digits (at least one
// digit in all), then an optional exponent: E or e, an optional sign and digits; nothing after. A value
// too small for the format reads as zero; one too large is kOverflow. `value` is 0 unless kOk.
TextToFloatStatus TextToFloat(std::string_view text, long double& value);

}  // namespace qova
