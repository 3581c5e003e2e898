// The claims of an access token, decoded (unverified) when a token set takes it:
// any text either gives claims or leaves them none; base64url decodes back to what
// it encodes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "SSO/AuthTokenInfo.h"
#include "SSO/SSODataManager.h"
#include "engine/log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::setEcho(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  using namespace Tessra::SSO;
  AuthToken_Info info;
  info.access_token(text);
  // A token wrapped around the bytes as its payload reaches the claims parser.
  info.access_token("e30." + Base64Url::Encode(text) + ".sig");
  auto decoded = SSODataManager::DecodeBase64(Base64Url::Encode(text));
  if (!decoded || *decoded != text) std::abort();
  (void)SSODataManager::DecodeBase64(text);
  return 0;
}
