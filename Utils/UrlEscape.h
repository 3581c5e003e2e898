#pragma once
// Percent-encoding of URL query values (RFC 3986): unreserved characters stay as
// they are, every other byte becomes %XX, so a value can't add or end parameters.

#include <string>
#include <string_view>

namespace Utils {

std::string EscapeQueryValue(std::string_view value);

}  // namespace Utils
