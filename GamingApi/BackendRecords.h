/*
 * Models request and answer bodies as plain data that the rest of the gaming code fills, reads and
 * caches. Texts, lists and nested records are optional, so absence stays visible; numbers and
 * flags start at zero or false, so an unset one looks the same as a real zero. Several answers
 * share one shape, a status and message around an optional payload. Adding a field takes two
 * edits, the member here and its entry in the field list in BackendRecords.cpp.
 */
#pragma once
// JSON records exchanged with the gaming backend. Optional members are none until
// set or parsed; none members are left out of serialised bodies.

#include <optional>
#include <string>
#include <vector>

#include "Utils/json_error.h"

namespace rinkshot::json {
// Declared here without a body so that the classes below can befriend their specialisation without
// including the serialiser.
template <class T>
struct Record;
}

namespace GamingAPI {

using OptString = std::optional<std::string>;

// Request bodies.

struct ProtoBufData {
  // EncodeEvent in GamingAPIController.cpp produces text of this form.
  OptString data;  // Base64 of one encoded EventData
};

struct ResourceBucketData {
  OptString event_type;
  OptString content;
};

struct DeleteIdentifier {
  OptString identifier;
};

// Response bodies.

struct GameInfoPayload {
  OptString id;
  OptString name;
  OptString thumbnail;
  OptString description;
  OptString xp_generated_type;
  OptString default_leaderboard_type;
  OptString platform;
};

struct GameInfo {
  int status = 0;
  OptString message;
  std::optional<GameInfoPayload> payload;
};

struct XpPoints {
  int highest = 0;
  int lowest = 0;
  float avg = 0;
  int total = 0;
};

struct DefaultLeaderboard {
  int highest = 0;
  int lowest = 0;
  float avg = 0;
  int total = 0;
};

// The getter may create the record, so it is not const and cannot be called through a const
// Payload.
class Payload {
 public:
  // Never none when read: an absent member is created on first read and kept.
  XpPoints& xp_points();
  // Passing none clears the member; the next xp_points() call then starts from a zeroed record.
  void set_xp_points(std::optional<XpPoints> value) { xp_points_ = std::move(value); }

  std::optional<DefaultLeaderboard> default_leaderboard;

 private:
  // Lets the field list form a pointer to the private member below.
  friend struct rinkshot::json::Record<Payload>;
  std::optional<XpPoints> xp_points_;
};

class PlayerGameStats {
 public:
  int status = 0;
  OptString message;

  // Never none when read: an absent member is created on first read and kept.
  Payload& payload();
  // Replaces the whole payload, so references taken earlier from payload() must not be used
  // afterwards.
  void set_payload(std::optional<Payload> value) { payload_ = std::move(value); }

 private:
  friend struct rinkshot::json::Record<PlayerGameStats>;
  std::optional<Payload> payload_;
};

struct XPLeaderboard {
  OptString user_id;
  OptString username;
  OptString image_url;
  double total_xp = 0;
  int user_rank = 0;
};

struct XPPayload {
  int user_rank = 0;
  // None and an empty list are different states; check for none before iterating.
  std::optional<std::vector<XPLeaderboard>> leaderboard;
};

struct XPLeaderboardData {
  int status = 0;
  OptString message;
  std::optional<XPPayload> payload;
};

// Scores here are long long while MyRanking holds int, so copying a row into a MyRanking needs a
// range check above 2147483647.
struct LeaberboardStats {
  int rank = 0;
  long long highes_score = 0;
  OptString player_name;
  OptString player_id;
  long long total_score = 0;
};

struct MyRanking {
  int rank = 0;
  int highes_score = 0;
  OptString player_name;
  OptString player_id;
  int total_score = 0;
  OptString image_url;
};

struct LeaderboardPayload {
  OptString id;
  OptString name;
  OptString type;
  std::optional<std::vector<LeaberboardStats>> data;
  std::optional<MyRanking> myRanking;
};

struct Leaderboard {
  int status = 0;
  OptString message;
  std::optional<LeaderboardPayload> payload;
};

struct ResourceBucketPayload {
  OptString resource_bucket;
};

struct GetResourceBucketData {
  int status = 0;
  OptString message;
  std::optional<ResourceBucketPayload> payload;
};

// Differs from the other answers: the code is called statusCode and data is a bare flag. The
// controller takes data as the answer to whether a reward can be claimed.
struct ClaimableReward {
  int statusCode = 0;
  OptString message;
  bool data = false;
  bool success = false;
};

struct RewardData {
  OptString doc_id;
  OptString code;
  OptString image_medium;
  OptString description;
  OptString asset_url;
  OptString Source;
  bool is_minted = false;
  OptString content_type;
  OptString asset_type;
  OptString chain;
  int level = 0;
  OptString display_tag;
  OptString image_small;
  OptString user_id;
  OptString name;
  OptString _id;
  OptString inventory_type;
  OptString category;
  OptString image_large;

  // Text form for log lines.
  std::string ToString() const;
};

struct ClaimedRewardData {
  // GameApiDataManager does not store a page where this is none or empty.
  std::optional<std::vector<RewardData>> payload;
  // GetClaimedRewardListUrl sends a cursor under this same name.
  OptString nextPageCursor;
};

struct ClaimedRewardStatus {
  bool isRewardClaimed = false;
};

// Each record listed here needs a matching definition line and a field list in BackendRecords.cpp.
RINKSHOT_JSON_TEXT(ProtoBufData);
RINKSHOT_JSON_TEXT(ResourceBucketData);
RINKSHOT_JSON_TEXT(DeleteIdentifier);
RINKSHOT_JSON_TEXT(GameInfoPayload);
RINKSHOT_JSON_TEXT(GameInfo);
RINKSHOT_JSON_TEXT(XpPoints);
RINKSHOT_JSON_TEXT(DefaultLeaderboard);
RINKSHOT_JSON_TEXT(Payload);
RINKSHOT_JSON_TEXT(PlayerGameStats);
RINKSHOT_JSON_TEXT(XPLeaderboard);
RINKSHOT_JSON_TEXT(XPPayload);
RINKSHOT_JSON_TEXT(XPLeaderboardData);
RINKSHOT_JSON_TEXT(LeaberboardStats);
RINKSHOT_JSON_TEXT(MyRanking);
RINKSHOT_JSON_TEXT(LeaderboardPayload);
RINKSHOT_JSON_TEXT(Leaderboard);
RINKSHOT_JSON_TEXT(ResourceBucketPayload);
RINKSHOT_JSON_TEXT(GetResourceBucketData);
RINKSHOT_JSON_TEXT(ClaimableReward);
RINKSHOT_JSON_TEXT(RewardData);
RINKSHOT_JSON_TEXT(ClaimedRewardData);
RINKSHOT_JSON_TEXT(ClaimedRewardStatus);

}  // namespace GamingAPI
