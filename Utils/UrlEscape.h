#pragma once
// Percent-encoding of URL query values (RFC 3986): unreserved characters stay as
// they are, every other byte becomes %XX, so a value can't add or end parameters.
// A value that already holds an escape ("%" and two hex digits) keeps it as it is:
// servers send cursors encoded, and encoding them again would change them.

#include <string>
#include <string_view>

namespace Utils {

std::string EscapeQueryValue(std::string_view value);

}  // namespace Utils
