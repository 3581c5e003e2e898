#pragma once
// Why a text could not be read, fit for the log: the JSON parser quotes the text
// it stopped at, which may be part of a token, so that part is cut off.

#include <string>

namespace Tessra::SSO {

inline std::string SafeReason(const std::string& what) {
  auto at = what.find("; last read");
  return at == std::string::npos ? what : what.substr(0, at);
}

}  // namespace Tessra::SSO
