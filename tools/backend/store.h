#pragma once
// What the reference backend keeps: installations, events, resource buckets,
// rewards and deletion requests, in one SQLite database. Safe to call from the
// server's worker threads.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace backend {

struct StoredEvent {
  std::int64_t id = 0;
  std::string player;  // empty for an anonymous event
  std::string deviceId;
  std::string eventType;
  int score = 0;
  std::string transId;
  std::vector<std::pair<std::string, std::string>> attrData;
  std::string raw;  // the encoded message as received
};

struct Standing {
  std::string player;
  std::int64_t highest = 0;
  std::int64_t lowest = 0;
  double average = 0;
  std::int64_t total = 0;
  std::int64_t count = 0;
};

struct Reward {
  std::int64_t id = 0;
  std::string tournamentId;
  bool claimed = false;
  std::string json;  // the reward's record as the dashboard answers it
};

class Store {
 public:
  explicit Store(const std::string& path);
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  void recordInstall(const std::string& deviceId, const std::string& platform,
                     const std::string& version, const std::string& player);
  std::int64_t addEvent(const StoredEvent& e);
  std::vector<StoredEvent> events();

  // Per-player figures of one event type, best highest first.
  std::vector<Standing> standings(const std::string& eventType, bool byTotal);
  std::optional<Standing> standing(const std::string& eventType, const std::string& player);

  void putResource(const std::string& player, const std::string& type, const std::string& content);
  std::optional<std::string> resource(const std::string& player, const std::string& type);

  void addReward(const std::string& player, const Reward& r);
  // Claimed rewards with id > after, in id order, at most limit + 1 (to see if more follow).
  std::vector<Reward> claimedRewards(const std::string& player, std::int64_t after, int limit);
  bool hasUnclaimed(const std::string& player);
  bool tournamentClaimed(const std::string& player, const std::string& tournamentId);

  // False when a request of this player is already queued.
  bool queueDeletion(const std::string& player, const std::string& identifier);

 private:
  struct Stmt;
  void exec(const char* sql);
  struct Close {
    void operator()(sqlite3* db) const;
  };
  sqlite3* db() const { return db_.get(); }
  std::mutex mutex_;
  std::unique_ptr<sqlite3, Close> db_;
};

}  // namespace backend
