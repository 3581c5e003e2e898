#pragma once
// The last answer of each backend read, kept for the life of the process. Main
// thread only.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "GamingApi/BackendRecords.h"

namespace GamingAPI {

class GameApiDataManager {
 public:
  static void GameInfo(std::optional<GamingAPI::GameInfo> value) { _gameInfo = std::move(value); }
  static std::string GameDataPlatforms();
  static std::string GameThumbnail();
  static std::string GameInfoXPGeneratedType();
  static std::string GameInfoDefaultLeaderboardType();
  // The cached payload's id as it is, possibly none; "" when nothing is cached.
  static std::optional<std::string> GameId();

  // Reading an empty slot creates, keeps and returns an empty record.
  static PlayerGameStats& PlayerGameInfo();
  static void PlayerGameInfo(std::optional<PlayerGameStats> value) {
    _playerGameInfo = std::move(value);
  }
  static GamingAPI::Leaderboard& Leaderboard();
  static void Leaderboard(std::optional<GamingAPI::Leaderboard> value) {
    _leaderboard = std::move(value);
  }
  static GamingAPI::XPLeaderboardData& XPLeaderboardData();
  static void XPLeaderboardData(std::optional<GamingAPI::XPLeaderboardData> value) {
    _xpLeaderboardData = std::move(value);
  }

  // Appends a page that holds at least one reward; other pages are ignored.
  static void ClaimedRewardData(const GamingAPI::ClaimedRewardData& page);
  // The stored page's rewards themselves (not a copy), or null when there is no such
  // page or it holds none. The list stays valid for the life of the process.
  static std::vector<RewardData>* GetClaimRewardByPage(int id);
  // The rewards of the page stored last, or null when none is.
  static std::vector<RewardData>* LastClaimedRewardPage();

  // Empties every slot; for tests that need a fresh process state.
  static void ResetForTests();

 private:
  static const GameInfoPayload* payload();

  static std::optional<GamingAPI::GameInfo> _gameInfo;
  static std::optional<PlayerGameStats> _playerGameInfo;
  static std::optional<GamingAPI::Leaderboard> _leaderboard;
  static std::optional<GamingAPI::XPLeaderboardData> _xpLeaderboardData;
  // A deque, so a page handed out stays where it is while later pages arrive.
  static std::optional<std::deque<GamingAPI::ClaimedRewardData>> _claimedRewardDataList;
};

}  // namespace GamingAPI
