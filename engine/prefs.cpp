#include "engine/prefs.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "engine/log.h"

namespace engine {

namespace {
enum Type { kInt = 0, kFloat = 1, kString = 2 };

std::string timestamp() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}
}  // namespace

Preferences::Preferences(const std::string& path) : path_(path) {
  std::string why;
  if (openDatabase(why)) return;
  closeDatabase();
  if (path_ == ":memory:") throw std::runtime_error("preference store: " + why);

  // Keep the damaged file for the user; never wipe it.
  std::string aside = path_ + ".corrupt-" + timestamp();
  std::error_code ec;
  std::filesystem::rename(path_, aside, ec);
  for (const char* suffix : {"-wal", "-shm"}) {
    std::error_code ignore;
    std::filesystem::rename(path_ + suffix, aside + suffix, ignore);
  }
  if (ec) {
    throw std::runtime_error("preference store " + path_ + " is unreadable (" + why +
                             ") and could not be moved aside: " + ec.message());
  }
  movedAside_ = aside;
  Log::error("Preference store " + path_ + " is unreadable (" + why + "); moved it to " + aside +
             " and starting with defaults");
  values_.clear();
  if (!openDatabase(why)) throw std::runtime_error("preference store " + path_ + ": " + why);
}

Preferences::~Preferences() { closeDatabase(); }

bool Preferences::openDatabase(std::string& whyNot) {
  if (path_ != ":memory:") {
    std::error_code ec;
    auto dir = std::filesystem::path(path_).parent_path();
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
  }
  if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    whyNot = db_ ? sqlite3_errmsg(db_) : "cannot open";
    return false;
  }
  auto exec = [&](const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) == SQLITE_OK) return true;
    whyNot = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    return false;
  };
  // FULL: a write returns only once it is on disk.
  if (!exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;")) return false;
  if (!exec("CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, type INTEGER NOT NULL, "
            "value) WITHOUT ROWID"))
    return false;

  sqlite3_stmt* check = nullptr;
  sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &check, nullptr);
  bool ok = check && sqlite3_step(check) == SQLITE_ROW &&
            std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
  if (!ok) whyNot = check ? "integrity check failed" : sqlite3_errmsg(db_);
  sqlite3_finalize(check);
  if (!ok) return false;

  sqlite3_stmt* all = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT key, type, value FROM prefs", -1, &all, nullptr) != SQLITE_OK) {
    whyNot = sqlite3_errmsg(db_);
    return false;
  }
  int rc;
  while ((rc = sqlite3_step(all)) == SQLITE_ROW) {
    std::string key(reinterpret_cast<const char*>(sqlite3_column_text(all, 0)));
    switch (sqlite3_column_int(all, 1)) {
      case kInt: values_[key] = sqlite3_column_int(all, 2); break;
      case kFloat: values_[key] = float(sqlite3_column_double(all, 2)); break;
      default: {
        auto* t = reinterpret_cast<const char*>(sqlite3_column_text(all, 2));
        values_[key] = std::string(t ? t : "");
      }
    }
  }
  sqlite3_finalize(all);
  if (rc != SQLITE_DONE) {
    whyNot = sqlite3_errmsg(db_);
    return false;
  }
  if (sqlite3_prepare_v2(db_,
                         "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
                         "ON CONFLICT(key) DO UPDATE SET type = ?2, value = ?3",
                         -1, &upsert_, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db_, "DELETE FROM prefs WHERE key = ?1", -1, &remove_, nullptr) !=
          SQLITE_OK) {
    whyNot = sqlite3_errmsg(db_);
    return false;
  }
  return true;
}

void Preferences::closeDatabase() {
  sqlite3_finalize(upsert_);
  sqlite3_finalize(remove_);
  upsert_ = remove_ = nullptr;
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

const Preferences::Value* Preferences::find(std::string_view key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

int Preferences::getInt(std::string_view key, int fallback) const {
  auto* v = find(key);
  return v && std::holds_alternative<int>(*v) ? std::get<int>(*v) : fallback;
}

float Preferences::getFloat(std::string_view key, float fallback) const {
  auto* v = find(key);
  return v && std::holds_alternative<float>(*v) ? std::get<float>(*v) : fallback;
}

std::string Preferences::getString(std::string_view key, std::string_view fallback) const {
  auto* v = find(key);
  return v && std::holds_alternative<std::string>(*v) ? std::get<std::string>(*v)
                                                      : std::string(fallback);
}

bool Preferences::hasKey(std::string_view key) const { return find(key) != nullptr; }

void Preferences::put(std::string_view key, Value value) {
  sqlite3_reset(upsert_);
  sqlite3_bind_text(upsert_, 1, key.data(), int(key.size()), SQLITE_STATIC);
  sqlite3_bind_int(upsert_, 2, int(value.index()));
  if (auto* i = std::get_if<int>(&value)) sqlite3_bind_int(upsert_, 3, *i);
  if (auto* f = std::get_if<float>(&value)) sqlite3_bind_double(upsert_, 3, *f);
  if (auto* s = std::get_if<std::string>(&value))
    sqlite3_bind_text(upsert_, 3, s->data(), int(s->size()), SQLITE_STATIC);
  int rc = sqlite3_step(upsert_);
  sqlite3_reset(upsert_);
  sqlite3_clear_bindings(upsert_);
  if (rc != SQLITE_DONE) {
    Log::error("Preference store " + path_ + ": write of " + std::string(key) +
               " failed: " + sqlite3_errmsg(db_));
  }
  ++writes_;
  auto it = values_.find(key);
  if (it != values_.end())
    it->second = std::move(value);
  else
    values_.emplace(std::string(key), std::move(value));
}

void Preferences::setInt(std::string_view key, int value) { put(key, value); }
void Preferences::setFloat(std::string_view key, float value) { put(key, value); }
void Preferences::setString(std::string_view key, std::string_view value) {
  put(key, std::string(value));
}

void Preferences::deleteKey(std::string_view key) {
  sqlite3_reset(remove_);
  sqlite3_bind_text(remove_, 1, key.data(), int(key.size()), SQLITE_STATIC);
  sqlite3_step(remove_);
  sqlite3_reset(remove_);
  ++writes_;
  if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
}

void Preferences::deleteAll() {
  sqlite3_exec(db_, "DELETE FROM prefs", nullptr, nullptr, nullptr);
  ++writes_;
  values_.clear();
}

}  // namespace engine
