#pragma once
// The key-value preference store: ints, floats and strings by key, kept in one
// SQLite file, one row per key. Every write is on disk before the call returns.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class Preferences {
 public:
  // Opens (or creates) the store at path; ":memory:" keeps it in memory. A file
  // that is not a readable store is logged, moved aside and replaced by an empty
  // store, so the game starts with defaults and the old file is kept.
  explicit Preferences(const std::string& path = ":memory:");
  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  int getInt(std::string_view key, int fallback = 0) const;
  float getFloat(std::string_view key, float fallback = 0.0f) const;
  std::string getString(std::string_view key, std::string_view fallback = {}) const;
  bool hasKey(std::string_view key) const;

  void setInt(std::string_view key, int value);
  void setFloat(std::string_view key, float value);
  void setString(std::string_view key, std::string_view value);
  void deleteKey(std::string_view key);
  void deleteAll();

  const std::string& path() const { return path_; }
  // Where a damaged store was moved to, if this open found one.
  const std::optional<std::string>& movedAside() const { return movedAside_; }
  std::size_t writes() const { return writes_; }

 private:
  using Value = std::variant<int, float, std::string>;
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  bool openDatabase(std::string& whyNot);
  void closeDatabase();
  void put(std::string_view key, Value value);
  const Value* find(std::string_view key) const;

  std::string path_;
  std::optional<std::string> movedAside_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* remove_ = nullptr;
  std::unordered_map<std::string, Value, Hash, std::equal_to<>> values_;
  std::size_t writes_ = 0;
};

}  // namespace engine
