// The JSON records of backend and sign-on answers: any text either parses or is a
// JsonError, and whatever parsed writes out and parses back to the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <type_traits>

#include "GamingApi/BackendRecords.h"
#include "SSO/AuthTokenInfo.h"
#include "SSO/SSORecords.h"

namespace {

template <class T>
void roundTrip(std::string_view text) {
  std::optional<T> value;
  try {
    value = fromJsonText(text, std::type_identity<T>{});
  } catch (const rinkshot::JsonError&) {
    return;
  }
  if (!value) return;
  std::string written = toJsonText(*value);
  auto again = fromJsonText(written, std::type_identity<T>{});  // must not throw
  if (!again || toJsonText(*again) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace GamingAPI;
  roundTrip<GameInfo>(text);
  roundTrip<Leaderboard>(text);
  roundTrip<XPLeaderboardData>(text);
  roundTrip<PlayerGameStats>(text);
  roundTrip<GetResourceBucketData>(text);
  roundTrip<ClaimableReward>(text);
  roundTrip<ClaimedRewardData>(text);
  roundTrip<ClaimedRewardStatus>(text);
  using namespace Tessra::SSO;
  roundTrip<UserInfo>(text);
  roundTrip<UserProfile>(text);
  roundTrip<TokenParsed>(text);
  roundTrip<AuthToken_Info>(text);
  return 0;
}
