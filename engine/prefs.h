#pragma once
// The key-value preference store: ints, floats and strings by key, kept in one
// SQLite file, one row per key. Every write is on disk before the call returns.

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// The store cannot be used and was left as it is (locked, unreadable, full disk):
// the text is one line naming the file and what to do.
class PreferencesError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Preferences {
 public:
  // Opens (or creates) the store at path; ":memory:" keeps it in memory. Only a
  // file SQLite finds damaged or not a database is logged, moved aside and
  // replaced by an empty store (the old file is kept). Any other failure (locked
  // past busyTimeout, no permission, I/O error, full disk) throws
  // PreferencesError and leaves the file untouched.
  explicit Preferences(const std::string& path = ":memory:",
                       std::chrono::milliseconds busyTimeout = std::chrono::seconds(5));
  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  // A stored value out of range or of another type reads as the fallback (it is
  // logged at open and left in the file until the key is written).
  int getInt(std::string_view key, int fallback = 0) const;
  float getFloat(std::string_view key, float fallback = 0.0f) const;
  std::string getString(std::string_view key, std::string_view fallback = {}) const;
  bool hasKey(std::string_view key) const;

  // A write that fails (after the busy timeout) is kept and retried at the next
  // write; the value reads back at once either way.
  void setInt(std::string_view key, int value);
  void setFloat(std::string_view key, float value);
  void setString(std::string_view key, std::string_view value);
  void deleteKey(std::string_view key);
  void deleteAll();
  // Leaves no earlier value in the file: freed space is zeroed as it is freed, and
  // this folds the write-ahead log into the file and empties it. For a store that
  // once held a secret in the clear.
  void scrub();

  // True while some change has not reached the file.
  bool unsaved() const { return clearPending_ || !pending_.empty(); }

  const std::string& path() const { return path_; }
  // Where a damaged store was moved to, if this open found one.
  const std::optional<std::string>& movedAside() const { return movedAside_; }
  std::size_t writes() const { return writes_; }

 private:
  struct Unreadable {};
  using Value = std::variant<int, float, std::string, Unreadable>;
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  template <class V>
  using Map = std::unordered_map<std::string, V, Hash, std::equal_to<>>;

  int openDatabase(std::string& whyNot);
  void loadRows(sqlite3_stmt* all);
  void closeDatabase();
  void put(std::string_view key, std::optional<Value> value);
  bool flush(std::string* whyNot = nullptr);
  void save(bool wasFailing);
  bool writeRow(const std::string& key, const std::optional<Value>& value);
  const Value* find(std::string_view key) const;

  std::string path_;
  std::chrono::milliseconds busyTimeout_;
  std::optional<std::string> movedAside_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* remove_ = nullptr;
  Map<Value> values_;
  // Changes not yet in the file (nullopt: delete), and a deleteAll before them.
  Map<std::optional<Value>> pending_;
  bool clearPending_ = false;
  std::size_t writes_ = 0;
};

}  // namespace engine
