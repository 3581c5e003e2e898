/*
 * Keeps the backend's installs, score events, resources, rewards and deletion requests in one
 * SQLite database. The constructor opens the file and creates missing tables. After that, each
 * public method takes the shared mutex, prepares a short-lived Stmt, binds its values, steps it
 * and copies the results out. Because the Stmt is declared after the lock, it is finalized before
 * the mutex is released. SQLite failures in opening, preparing or stepping surface as
 * std::runtime_error.
 */
#include "store.h"

#include <sqlite3.h>

#include <chrono>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace backend {

// One prepared statement; every value is bound, never spliced into the SQL text.
struct Store::Stmt {
  struct Finalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
  };
  // Finalizes the statement on every exit, including when step() throws; s is the plain pointer
  // used for the calls.
  std::unique_ptr<sqlite3_stmt, Finalize> owner;
  sqlite3_stmt* s = nullptr;
  sqlite3* db;
  Stmt(sqlite3* d, const char* sql) : db(d) {
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("sqlite prepare: ") + sqlite3_errmsg(db));
    owner.reset(s);
  }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  // Parameters count from 1, while result columns count from 0. SQLITE_TRANSIENT makes SQLite take
  // its own copy, so a temporary such as attrs.dump() may die before step() runs.
  Stmt& bind(int i, const std::string& v) {
    sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& bindBlob(int i, const std::string& v) {
    sqlite3_bind_blob(s, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& bind(int i, std::int64_t v) {
    sqlite3_bind_int64(s, i, v);
    return *this;
  }
  // True means a row is ready to read, false means the statement has finished. A write returns no
  // rows, so a single call runs it completely.
  bool step() {
    int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw std::runtime_error(std::string("sqlite step: ") + sqlite3_errmsg(db));
  }
  std::string text(int col) {
    // The pointer is fetched before the length because the text call may convert the value and
    // change its byte count. Using the length keeps embedded zero bytes, and SQL NULL becomes an
    // empty string.
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    return p ? std::string(p, std::size_t(sqlite3_column_bytes(s, col))) : std::string();
  }
  std::string blob(int col) {
    auto* p = static_cast<const char*>(sqlite3_column_blob(s, col));
    return p ? std::string(p, std::size_t(sqlite3_column_bytes(s, col))) : std::string();
  }
  std::int64_t integer(int col) { return sqlite3_column_int64(s, col); }
  double real(int col) { return sqlite3_column_double(s, col); }
};

namespace {
// Whole seconds since the Unix epoch, the unit of every time column here.
std::int64_t now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}
}  // namespace

// sqlite3_close refuses to close while statements are still open, so no Stmt may outlive the
// method that made it.
void Store::Close::operator()(sqlite3* db) const { sqlite3_close(db); }

Store::Store(const std::string& path) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open(path.c_str(), &raw);
  // SQLite can hand back a handle even when opening fails, so ownership is taken before the check;
  // the throw then still closes it.
  db_.reset(raw);
  if (rc != SQLITE_OK)
    throw std::runtime_error("cannot open database " + path + ": " +
                             (raw ? sqlite3_errmsg(raw) : "out of memory"));
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA synchronous=NORMAL");
  exec(R"(
    CREATE TABLE IF NOT EXISTS installs(device_id TEXT PRIMARY KEY, platform TEXT, version TEXT,
      player TEXT, first_seen INTEGER, last_seen INTEGER, calls INTEGER);
    CREATE TABLE IF NOT EXISTS events(id INTEGER PRIMARY KEY, player TEXT, device_id TEXT,
      event_type TEXT, score INTEGER, trans_id TEXT, attr_data TEXT, raw BLOB, received INTEGER);
    CREATE INDEX IF NOT EXISTS events_type ON events(event_type, player);
    CREATE TABLE IF NOT EXISTS resources(player TEXT, event_type TEXT, content TEXT,
      PRIMARY KEY(player, event_type));
    CREATE TABLE IF NOT EXISTS rewards(id INTEGER PRIMARY KEY, player TEXT, tournament_id TEXT,
      claimed INTEGER, json TEXT);
    CREATE TABLE IF NOT EXISTS deletions(player TEXT PRIMARY KEY, identifier TEXT,
      requested INTEGER);
  )");
}

void Store::exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db(), sql, nullptr, nullptr, &err) != SQLITE_OK) {
    // The message is copied first because the buffer belongs to SQLite and must be freed before
    // throwing.
    std::string msg = err ? err : "unknown";
    sqlite3_free(err);
    throw std::runtime_error("sqlite: " + msg);
  }
}

void Store::recordInstall(const std::string& deviceId, const std::string& platform,
                          const std::string& version, const std::string& player) {
  std::lock_guard lock(mutex_);
  // A new device gets ?5 as both first_seen and last_seen, with calls at 1. A known device keeps
  // first_seen and adds one call, and an empty player leaves the stored one in place.
  Stmt st(db(), R"(INSERT INTO installs VALUES(?1, ?2, ?3, ?4, ?5, ?5, 1)
    ON CONFLICT(device_id) DO UPDATE SET platform = ?2, version = ?3,
      player = CASE WHEN ?4 = '' THEN player ELSE ?4 END, last_seen = ?5, calls = calls + 1)");
  st.bind(1, deviceId).bind(2, platform).bind(3, version).bind(4, player).bind(5, now());
  st.step();
}

std::int64_t Store::addEvent(const StoredEvent& e) {
  std::lock_guard lock(mutex_);
  nlohmann::json attrs = nlohmann::json::object();
  // A repeated key keeps its last value, and events() returns the pairs in key order rather than
  // in the order given.
  for (auto& [k, v] : e.attrData) attrs[k] = v;
  // An empty player is stored as NULL, which keeps anonymous events out of standings(); events()
  // turns it back into an empty string.
  Stmt st(db(), "INSERT INTO events(player, device_id, event_type, score, trans_id, attr_data, "
               "raw, received) VALUES(NULLIF(?1, ''), ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  st.bind(1, e.player).bind(2, e.deviceId).bind(3, e.eventType).bind(4, std::int64_t(e.score));
  st.bind(5, e.transId).bind(6, attrs.dump()).bindBlob(7, e.raw).bind(8, now());
  st.step();
  // The row id is kept per connection, so it must be read under the same lock as the insert.
  return sqlite3_last_insert_rowid(db());
}

std::vector<StoredEvent> Store::events() {
  std::lock_guard lock(mutex_);
  Stmt st(db(), "SELECT id, IFNULL(player, ''), device_id, event_type, score, trans_id, "
               "attr_data, raw FROM events ORDER BY id");
  std::vector<StoredEvent> out;
  while (st.step()) {
    StoredEvent e;
    e.id = st.integer(0);
    e.player = st.text(1);
    e.deviceId = st.text(2);
    e.eventType = st.text(3);
    e.score = int(st.integer(4));
    e.transId = st.text(5);
    auto attrs = nlohmann::json::parse(st.text(6));
    for (auto& [k, v] : attrs.items()) e.attrData.emplace_back(k, v.get<std::string>());
    e.raw = st.blob(7);
    out.push_back(std::move(e));
  }
  return out;
}

// Ranks at most 100 players. With scores 5 and 5 for A and 7 for B, byTotal puts A first (10
// against 7), otherwise B leads (7 against 5). Ending on the player name gives ties a stable
// order.
std::vector<Standing> Store::standings(const std::string& eventType, bool byTotal) {
  std::lock_guard lock(mutex_);
  std::string sql =
      "SELECT player, MAX(score), MIN(score), AVG(score), SUM(score), COUNT(*) FROM events "
      "WHERE event_type = ?1 AND player IS NOT NULL GROUP BY player ORDER BY ";
  sql += byTotal ? "SUM(score) DESC, player" : "MAX(score) DESC, SUM(score) DESC, player";
  sql += " LIMIT 100";
  Stmt st(db(), sql.c_str());
  st.bind(1, eventType);
  std::vector<Standing> out;
  while (st.step())
    out.push_back({st.text(0), st.integer(1), st.integer(2), st.real(3), st.integer(4),
                   st.integer(5)});
  return out;
}

std::optional<Standing> Store::standing(const std::string& eventType, const std::string& player) {
  std::lock_guard lock(mutex_);
  Stmt st(db(), "SELECT MAX(score), MIN(score), AVG(score), SUM(score), COUNT(*) FROM events "
               "WHERE event_type = ?1 AND player = ?2");
  st.bind(1, eventType).bind(2, player);
  // An aggregate without GROUP BY yields one row even when nothing matches, so the count in column
  // 4 is what reveals a player with no events.
  if (!st.step() || st.integer(4) == 0) return std::nullopt;
  return Standing{player, st.integer(0), st.integer(1), st.real(2), st.integer(3), st.integer(4)};
}

void Store::putResource(const std::string& player, const std::string& type,
                        const std::string& content) {
  std::lock_guard lock(mutex_);
  // Each player and type pair holds one row, so a second put replaces the content.
  Stmt st(db(), "INSERT INTO resources VALUES(?1, ?2, ?3) "
               "ON CONFLICT(player, event_type) DO UPDATE SET content = ?3");
  st.bind(1, player).bind(2, type).bind(3, content);
  st.step();
}

// No stored row gives nullopt, which differs from a stored empty string.
std::optional<std::string> Store::resource(const std::string& player, const std::string& type) {
  std::lock_guard lock(mutex_);
  Stmt st(db(), "SELECT content FROM resources WHERE player = ?1 AND event_type = ?2");
  st.bind(1, player).bind(2, type);
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

void Store::addReward(const std::string& player, const Reward& r) {
  std::lock_guard lock(mutex_);
  // The id comes from the database, not from r, and later serves as the paging position in
  // claimedRewards().
  Stmt st(db(), "INSERT INTO rewards(player, tournament_id, claimed, json) VALUES(?1, ?2, ?3, ?4)");
  st.bind(1, player).bind(2, r.tournamentId).bind(3, std::int64_t(r.claimed)).bind(4, r.json);
  st.step();
}

std::vector<Reward> Store::claimedRewards(const std::string& player, std::int64_t after,
                                          int limit) {
  std::lock_guard lock(mutex_);
  Stmt st(db(), "SELECT id, tournament_id, json FROM rewards WHERE player = ?1 AND claimed = 1 "
               "AND id > ?2 ORDER BY id LIMIT ?3");
  // Fetches one row beyond limit, so a caller can tell that more follow: limit 10 may return 11
  // rewards. Passing the last id used as after continues from there.
  st.bind(1, player).bind(2, after).bind(3, std::int64_t(limit) + 1);
  std::vector<Reward> out;
  while (st.step()) out.push_back({st.integer(0), st.text(1), true, st.text(2)});
  return out;
}

bool Store::hasUnclaimed(const std::string& player) {
  std::lock_guard lock(mutex_);
  Stmt st(db(), "SELECT 1 FROM rewards WHERE player = ?1 AND claimed = 0 LIMIT 1");
  st.bind(1, player);
  return st.step();
}

bool Store::tournamentClaimed(const std::string& player, const std::string& tournamentId) {
  std::lock_guard lock(mutex_);
  // An unclaimed reward for the same tournament doesn't count.
  Stmt st(db(), "SELECT 1 FROM rewards WHERE player = ?1 AND claimed = 1 AND tournament_id = ?2 "
               "LIMIT 1");
  st.bind(1, player).bind(2, tournamentId);
  return st.step();
}

bool Store::queueDeletion(const std::string& player, const std::string& identifier) {
  std::lock_guard lock(mutex_);
  Stmt st(db(), "INSERT INTO deletions VALUES(?1, ?2, ?3) ON CONFLICT(player) DO NOTHING");
  st.bind(1, player).bind(2, identifier).bind(3, now());
  st.step();
  // A first request changes one row and returns true. A repeat hits DO NOTHING, changes none and
  // returns false, keeping the original identifier and time.
  return sqlite3_changes(db()) == 1;
}

}  // namespace backend
