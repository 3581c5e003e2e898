/*
 * Holds the latest backend answers in static slots shared by the whole process. Setters replace a
 * slot as a whole, while claimed reward pages pile up in arrival order. The game info getters
 * return copies and fall back to an empty text; the record getters return references into the
 * slots themselves.
 */
#include "GamingApi/GameApiDataManager.h"

#include <exception>

#include "engine/log.h"

namespace GamingAPI {

std::optional<GamingAPI::GameInfo> GameApiDataManager::_gameInfo;
std::optional<PlayerGameStats> GameApiDataManager::_playerGameInfo;
std::optional<GamingAPI::Leaderboard> GameApiDataManager::_leaderboard;
std::optional<GamingAPI::XPLeaderboardData> GameApiDataManager::_xpLeaderboardData;
std::optional<std::deque<GamingAPI::ClaimedRewardData>> GameApiDataManager::_claimedRewardDataList;

namespace {
std::string orEmpty(const OptString& s) { return s ? *s : std::string(); }
}  // namespace

// Null both when nothing is cached and when the cached answer had no payload. The pointer must not
// be kept, since the next GameInfo call replaces what it points to.
const GameInfoPayload* GameApiDataManager::payload() {
  if (!_gameInfo || !_gameInfo->payload) return nullptr;
  return &*_gameInfo->payload;
}

std::string GameApiDataManager::GameDataPlatforms() {
  auto* p = payload();
  return p ? orEmpty(p->platform) : "";
}
std::string GameApiDataManager::GameThumbnail() {
  auto* p = payload();
  return p ? orEmpty(p->thumbnail) : "";
}
std::string GameApiDataManager::GameInfoXPGeneratedType() {
  auto* p = payload();
  return p ? orEmpty(p->xp_generated_type) : "";
}
std::string GameApiDataManager::GameInfoDefaultLeaderboardType() {
  auto* p = payload();
  return p ? orEmpty(p->default_leaderboard_type) : "";
}
std::optional<std::string> GameApiDataManager::GameId() {
  auto* p = payload();
  return p ? p->id : std::optional<std::string>("");
}

// The reference leads into the slot: a later setter call overwrites the record behind it, or
// destroys it when given none.
PlayerGameStats& GameApiDataManager::PlayerGameInfo() {
  if (!_playerGameInfo) _playerGameInfo.emplace();
  return *_playerGameInfo;
}
GamingAPI::Leaderboard& GameApiDataManager::Leaderboard() {
  if (!_leaderboard) _leaderboard.emplace();
  return *_leaderboard;
}
GamingAPI::XPLeaderboardData& GameApiDataManager::XPLeaderboardData() {
  if (!_xpLeaderboardData) _xpLeaderboardData.emplace();
  return *_xpLeaderboardData;
}

// Skipped pages take no index. If the answers hold 3, 0 and 2 rewards, index 1 is the page with 2.
void GameApiDataManager::ClaimedRewardData(const GamingAPI::ClaimedRewardData& page) {
  if (!page.payload || page.payload->empty()) return;
  if (!_claimedRewardDataList) _claimedRewardDataList.emplace();
  _claimedRewardDataList->push_back(page);
}

std::vector<RewardData>* GameApiDataManager::GetClaimRewardByPage(int id) {
  // The negative test comes before the cast, which would turn -1 into a huge index.
  if (!_claimedRewardDataList || id < 0 ||
      static_cast<std::size_t>(id) >= _claimedRewardDataList->size())
    return nullptr;
  try {
    auto& page = _claimedRewardDataList->at(static_cast<std::size_t>(id));
    // Tested again although only filled pages are stored, because callers receive a writable
    // vector and can empty it.
    if (!page.payload || page.payload->empty()) return nullptr;
    return &*page.payload;
  } catch (const std::exception& e) {
    engine::Log::error(std::string("Claimed Reward List Data Reference ") + e.what());
    return nullptr;
  }
}

// With three stored pages this asks for index 2.
std::vector<RewardData>* GameApiDataManager::LastClaimedRewardPage() {
  if (!_claimedRewardDataList || _claimedRewardDataList->empty()) return nullptr;
  return GetClaimRewardByPage(int(_claimedRewardDataList->size()) - 1);
}

// Ends the life of the stored records, so pointers and references handed out before must be
// dropped.
void GameApiDataManager::ResetForTests() {
  _gameInfo.reset();
  _playerGameInfo.reset();
  _leaderboard.reset();
  _xpLeaderboardData.reset();
  _claimedRewardDataList.reset();
}

}  // namespace GamingAPI
