/*
 * Ties the C++ members of each backend record to their JSON keys, and defines the text conversions
 * declared in the header. Each Record specialisation holds a compile-time list of key and member
 * pointer pairs; a member left out of its list has no key there. The rest is the few record
 * methods with a body: two getters that fill an absent member, and a log text for rewards.
 */
#include "GamingApi/BackendRecords.h"

#include "Utils/json_record.h"

namespace rinkshot::json {

using namespace GamingAPI;

// Specialises Record for one type. The field list is variadic because its commas would otherwise
// be taken as separate macro arguments; the closing semicolon comes from the place of use.
#define RS_RECORD(T, ...)                                          \
  template <>                                                      \
  struct Record<T> {                                               \
    static constexpr auto fields = std::tuple{__VA_ARGS__};        \
  }
// Makes the member's own name the JSON key: F(GameInfo, status) becomes field("status",
// &GameInfo::status). Renaming a member therefore renames its key on the wire too, capitals and
// underscores included.
#define F(T, m) field(#m, &T::m)

RS_RECORD(ProtoBufData, F(ProtoBufData, data));
RS_RECORD(ResourceBucketData, F(ResourceBucketData, event_type), F(ResourceBucketData, content));
RS_RECORD(DeleteIdentifier, F(DeleteIdentifier, identifier));
RS_RECORD(GameInfoPayload, F(GameInfoPayload, id), F(GameInfoPayload, name),
          F(GameInfoPayload, thumbnail), F(GameInfoPayload, description),
          F(GameInfoPayload, xp_generated_type), F(GameInfoPayload, default_leaderboard_type),
          F(GameInfoPayload, platform));
// The payload member is a record in its own right, so its type needs a field list as well.
RS_RECORD(GameInfo, F(GameInfo, status), F(GameInfo, message), F(GameInfo, payload));
RS_RECORD(XpPoints, F(XpPoints, highest), F(XpPoints, lowest), F(XpPoints, avg),
          F(XpPoints, total));
RS_RECORD(DefaultLeaderboard, F(DefaultLeaderboard, highest), F(DefaultLeaderboard, lowest),
          F(DefaultLeaderboard, avg), F(DefaultLeaderboard, total));
// The key is written by hand because the member ends in an underscore, which F would carry into
// the JSON. Naming the private member works only through the friend declaration in the class.
RS_RECORD(Payload, field("xp_points", &Payload::xp_points_), F(Payload, default_leaderboard));
RS_RECORD(PlayerGameStats, F(PlayerGameStats, status), F(PlayerGameStats, message),
          field("payload", &PlayerGameStats::payload_));
RS_RECORD(XPLeaderboard, F(XPLeaderboard, user_id), F(XPLeaderboard, username),
          F(XPLeaderboard, image_url), F(XPLeaderboard, total_xp), F(XPLeaderboard, user_rank));
RS_RECORD(XPPayload, F(XPPayload, user_rank), F(XPPayload, leaderboard));
RS_RECORD(XPLeaderboardData, F(XPLeaderboardData, status), F(XPLeaderboardData, message),
          F(XPLeaderboardData, payload));
RS_RECORD(LeaberboardStats, F(LeaberboardStats, rank), F(LeaberboardStats, highes_score),
          F(LeaberboardStats, player_name), F(LeaberboardStats, player_id),
          F(LeaberboardStats, total_score));
RS_RECORD(MyRanking, F(MyRanking, rank), F(MyRanking, highes_score), F(MyRanking, player_name),
          F(MyRanking, player_id), F(MyRanking, total_score), F(MyRanking, image_url));
// data is a list of rows and myRanking a single row of another type, each with its own field list
// above.
RS_RECORD(LeaderboardPayload, F(LeaderboardPayload, id), F(LeaderboardPayload, name),
          F(LeaderboardPayload, type), F(LeaderboardPayload, data),
          F(LeaderboardPayload, myRanking));
RS_RECORD(Leaderboard, F(Leaderboard, status), F(Leaderboard, message), F(Leaderboard, payload));
RS_RECORD(ResourceBucketPayload, F(ResourceBucketPayload, resource_bucket));
RS_RECORD(GetResourceBucketData, F(GetResourceBucketData, status),
          F(GetResourceBucketData, message), F(GetResourceBucketData, payload));
RS_RECORD(ClaimableReward, F(ClaimableReward, statusCode), F(ClaimableReward, message),
          F(ClaimableReward, data), F(ClaimableReward, success));
// doc_id and _id are separate keys, and Source keeps its capital letter.
RS_RECORD(RewardData, F(RewardData, doc_id), F(RewardData, code), F(RewardData, image_medium),
          F(RewardData, description), F(RewardData, asset_url), F(RewardData, Source),
          F(RewardData, is_minted), F(RewardData, content_type), F(RewardData, asset_type),
          F(RewardData, chain), F(RewardData, level), F(RewardData, display_tag),
          F(RewardData, image_small), F(RewardData, user_id), F(RewardData, name),
          F(RewardData, _id), F(RewardData, inventory_type), F(RewardData, category),
          F(RewardData, image_large));
RS_RECORD(ClaimedRewardData, F(ClaimedRewardData, payload), F(ClaimedRewardData, nextPageCursor));
RS_RECORD(ClaimedRewardStatus, F(ClaimedRewardStatus, isRewardClaimed));

#undef F
#undef RS_RECORD

}  // namespace rinkshot::json

namespace GamingAPI {

// Reading has a lasting effect: the zeroed record made here counts as present from then on, so it
// also appears when the payload is serialised.
XpPoints& Payload::xp_points() {
  if (!xp_points_) xp_points_.emplace();
  return *xp_points_;
}

// On a default object, payload().xp_points().total gives 0 and leaves both levels present.
Payload& PlayerGameStats::payload() {
  if (!payload_) payload_.emplace();
  return *payload_;
}

// Absent texts print as nothing after their label, so a missing name cannot be told from an empty
// one in the log.
std::string RewardData::ToString() const {
  auto v = [](const OptString& s) -> const std::string& {
    // Static, because the lambda returns a reference; a local string would be gone before the text
    // is joined.
    static const std::string empty;
    return s ? *s : empty;
  };
  return "doct_id: " + v(doc_id) + " name: " + v(name) + " id: " + v(_id) +
         " image_url: " + v(image_medium) + " asset_url: " + v(asset_url) +
         " asset_type: " + v(asset_type);
}

// Pairs one to one with the declarations at the end of the header. These lines stay below the
// field lists, since a template specialisation must be declared before anything uses it.
RINKSHOT_JSON_TEXT_DEFINE(ProtoBufData)
RINKSHOT_JSON_TEXT_DEFINE(ResourceBucketData)
RINKSHOT_JSON_TEXT_DEFINE(DeleteIdentifier)
RINKSHOT_JSON_TEXT_DEFINE(GameInfoPayload)
RINKSHOT_JSON_TEXT_DEFINE(GameInfo)
RINKSHOT_JSON_TEXT_DEFINE(XpPoints)
RINKSHOT_JSON_TEXT_DEFINE(DefaultLeaderboard)
RINKSHOT_JSON_TEXT_DEFINE(Payload)
RINKSHOT_JSON_TEXT_DEFINE(PlayerGameStats)
RINKSHOT_JSON_TEXT_DEFINE(XPLeaderboard)
RINKSHOT_JSON_TEXT_DEFINE(XPPayload)
RINKSHOT_JSON_TEXT_DEFINE(XPLeaderboardData)
RINKSHOT_JSON_TEXT_DEFINE(LeaberboardStats)
RINKSHOT_JSON_TEXT_DEFINE(MyRanking)
RINKSHOT_JSON_TEXT_DEFINE(LeaderboardPayload)
RINKSHOT_JSON_TEXT_DEFINE(Leaderboard)
RINKSHOT_JSON_TEXT_DEFINE(ResourceBucketPayload)
RINKSHOT_JSON_TEXT_DEFINE(GetResourceBucketData)
RINKSHOT_JSON_TEXT_DEFINE(ClaimableReward)
RINKSHOT_JSON_TEXT_DEFINE(RewardData)
RINKSHOT_JSON_TEXT_DEFINE(ClaimedRewardData)
RINKSHOT_JSON_TEXT_DEFINE(ClaimedRewardStatus)

}  // namespace GamingAPI
