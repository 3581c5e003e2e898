/*
 * Preferences live twice: values_ answers every read, and the SQLite file is brought up to date by
 * each write. A write goes through put or deleteAll, which change values_ and queue the change in
 * pending_, then through save to flush, which writes the whole queue. If that fails the queue
 * stays, so later writes carry the earlier ones with them. Opening checks the file, loads all rows
 * into values_ and prepares the two statements that writeRow uses; the constructor decides whether
 * a failure there throws or replaces the file.
 */
#include "engine/prefs.h"

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>

#include "engine/log.h"

namespace engine {

namespace {
// These numbers are stored in the type column. They must match the order of the alternatives in
// Value, because writeRow stores value->index() and loadRows reads it back through this enum;
// reordering either one would make existing rows load as another type.
enum Type { kInt = 0, kFloat = 1, kString = 2 };

// While writes fail, each retry waits only this long, so a store locked for good
// does not stall every frame that writes.
constexpr int kRetryBusyMs = 50;

std::string timestamp() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

// What to tell the player when the store cannot be used for a reason that may pass.
std::string whatToDo(int code) {
  switch (code) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "is locked by another process; close the other copy of the game and start again";
    case SQLITE_FULL:
      return "cannot be written: the disk is full; free some space and start again";
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
      return "cannot be opened for reading and writing; check the permissions of the file and "
             "its folder, then start again";
    default:
      return "cannot be read; check the disk and start again";
  }
}
}  // namespace

Preferences::Preferences(const std::string& path, std::chrono::milliseconds busyTimeout)
    : path_(path), busyTimeout_(busyTimeout) {
  std::string why;
  int code = openDatabase(why);
  if (code == SQLITE_OK) return;
  // Needed before any throw, since the destructor does not run for a constructor that throws. It
  // also lets go of the file before the rename below. Rows may have been loaded before the
  // failure, so values_ is emptied too.
  closeDatabase();
  values_.clear();
  // There is no file to move aside here, so every failure throws.
  if (path_ == ":memory:") throw PreferencesError("preference store: " + why);
  // Only these two codes say that the content itself is bad. A lock or a full disk may pass, and
  // moving the file then would lose good settings from view.
  if (code != SQLITE_CORRUPT && code != SQLITE_NOTADB) {
    throw PreferencesError("preference store " + path_ + " " + whatToDo(code) + " (" + why +
                           "); the file is left as it is");
  }

  // Keep the damaged file for the user; never wipe it.
  std::string aside = path_ + ".corrupt-" + timestamp();
  std::error_code ec;
  std::filesystem::rename(path_, aside, ec);
  if (ec) {
    throw PreferencesError("preference store " + path_ + " is damaged (" + why +
                           ") and could not be moved aside (" + ec.message() +
                           "); move it away by hand and start again");
  }
  // The write-ahead log can hold changes that are not yet in the main file, so it keeps the same
  // base name as the moved file. Left behind, it would sit beside the new store under the name
  // SQLite looks for. Often neither file exists, so errors are ignored.
  for (const char* suffix : {"-wal", "-shm"}) {
    std::error_code ignore;
    std::filesystem::rename(path_ + suffix, aside + suffix, ignore);
  }
  movedAside_ = aside;
  Log::error("Preference store " + path_ + " is unreadable (" + why + "); moved it to " + aside +
             " and starting with defaults");
  // The second try starts with no file at path_, and a failure now is final whatever its code.
  code = openDatabase(why);
  if (code != SQLITE_OK) {
    closeDatabase();
    throw PreferencesError("preference store " + path_ + " " + whatToDo(code) + " (" + why + ")");
  }
}

Preferences::~Preferences() {
  // The last chance for changes kept after a failed write; what fails here is lost with the
  // object.
  if (unsaved() && db_ && !flush())
    Log::error("Preference store " + path_ + ": " + std::to_string(pending_.size()) +
               " changes could not be saved");
  closeDatabase();
}

int Preferences::openDatabase(std::string& whyNot) {
  if (path_ != ":memory:") {
    std::error_code ec;
    auto dir = std::filesystem::path(path_).parent_path();
    // An error here is not reported on its own; if the folder is still missing, the open below
    // fails.
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
  }
  // Takes the message while it still belongs to the failed call, and cuts extended codes down to
  // the primary one: 778, a write error, & 0xff is 10, SQLITE_IOERR. SQLite gives a handle even
  // when opening fails, except when it has no memory for one, hence the two sources of text.
  auto fail = [&](int rc) {
    whyNot = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    // A full disk often shows as an I/O error: the -shm file could not grow.
    const int os = db_ ? sqlite3_system_errno(db_) : 0;
    if ((rc & 0xff) == SQLITE_IOERR && (os == ENOSPC || os == EDQUOT)) return int(SQLITE_FULL);
    return rc & 0xff;
  };
  int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) return fail(rc);
  // A file the user may only read opens read-only without a word; every write would
  // then fail. Asked before the first read, which would leave -wal and -shm behind.
  if (sqlite3_db_readonly(db_, "main") == 1) {
    whyNot = "the file is read-only for this user";
    return SQLITE_READONLY;
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, int(busyTimeout_.count()));
  auto exec = [&](const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); };
  // FULL: a write returns only once it is on disk.
  if ((rc = exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA secure_delete=ON;")) != SQLITE_OK) return fail(rc);
  // The value column has no declared type, so SQLite keeps each value in the type it was bound
  // with, which loadRows checks. A table that already exists is left as it is, whatever its
  // columns.
  if ((rc = exec("CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, type INTEGER NOT NULL, "
                 "value) WITHOUT ROWID")) != SQLITE_OK)
    return fail(rc);

  sqlite3_stmt* check = nullptr;
  if ((rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &check, nullptr)) != SQLITE_OK)
    return fail(rc);
  // A sound file gives a single row with the text "ok"; otherwise the rows describe problems, and
  // the first is enough to tell.
  rc = sqlite3_step(check);
  bool ok = rc == SQLITE_ROW && sqlite3_column_type(check, 0) == SQLITE_TEXT &&
            std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
  sqlite3_finalize(check);
  if (rc != SQLITE_ROW) return fail(rc);
  if (!ok) {
    whyNot = "integrity check failed";
    return SQLITE_CORRUPT;
  }

  sqlite3_stmt* all = nullptr;
  if ((rc = sqlite3_prepare_v2(db_, "SELECT key, type, value FROM prefs", -1, &all, nullptr)) !=
      SQLITE_OK)
    return fail(rc);
  loadRows(all);
  // loadRows stops at the first step that gives no row, be it the end or an error. The code tells
  // which, and must be read before finalize replaces it. Without this a half-read store would pass
  // as complete.
  rc = sqlite3_errcode(db_);
  sqlite3_finalize(all);
  if (rc != SQLITE_OK && rc != SQLITE_DONE) return fail(rc);
  if ((rc = sqlite3_prepare_v2(db_,
                               "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
                               "ON CONFLICT(key) DO UPDATE SET type = ?2, value = ?3",
                               -1, &upsert_, nullptr)) != SQLITE_OK ||
      (rc = sqlite3_prepare_v2(db_, "DELETE FROM prefs WHERE key = ?1", -1, &remove_, nullptr)) !=
          SQLITE_OK)
    return fail(rc);
  return SQLITE_OK;
}

void Preferences::loadRows(sqlite3_stmt* all) {
  int withoutKey = 0;
  while (sqlite3_step(all) == SQLITE_ROW) {
    // SQLite allows NULL in the primary key of an ordinary rowid table, which an existing file may
    // have.
    if (sqlite3_column_type(all, 0) == SQLITE_NULL) {
      ++withoutKey;
      continue;
    }
    // Built with the byte count, so a key with a zero byte inside stays whole.
    std::string key(reinterpret_cast<const char*>(sqlite3_column_text(all, 0)),
                    std::size_t(sqlite3_column_bytes(all, 0)));
    const int valueType = sqlite3_column_type(all, 2);
    // Stays Unreadable unless a case below accepts the value. Such a key exists for hasKey, while
    // the getters return their fallback.
    Value value = Unreadable{};
    // A type that is not an integer becomes -1 and falls to the default case.
    switch (sqlite3_column_type(all, 1) == SQLITE_INTEGER ? sqlite3_column_int64(all, 1) : -1) {
      case kInt:
        if (valueType == SQLITE_INTEGER) {
          sqlite3_int64 v = sqlite3_column_int64(all, 2);
          // Tested in 64 bits before narrowing: 3000000000 is above the int maximum and stays
          // Unreadable instead of wrapping.
          if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            value = int(v);
        }
        break;
      case kFloat:
        if (valueType == SQLITE_FLOAT || valueType == SQLITE_INTEGER) {
          double v = sqlite3_column_double(all, 2);
          // Range and finiteness are tested as double, since converting a value too large for
          // float is undefined.
          if (std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max()) value = float(v);
        }
        break;
      case kString:
        if (valueType == SQLITE_TEXT) {
          auto* t = reinterpret_cast<const char*>(sqlite3_column_text(all, 2));
          value = std::string(t, std::size_t(sqlite3_column_bytes(all, 2)));
        }
        break;
      default: break;
    }
    if (std::holds_alternative<Unreadable>(value))
      Log::warning("Preference store " + path_ + ": the value of \"" + key +
                   "\" is out of range or of another type; left as it is, the default is used");
    values_.insert_or_assign(std::move(key), std::move(value));
  }
  if (withoutKey > 0)
    Log::warning("Preference store " + path_ + ": skipped " + std::to_string(withoutKey) +
                 (withoutKey == 1 ? " row" : " rows") + " without a key");
}

// Works from any stage of opening, as finalizing a null statement does nothing. The statements go
// first because sqlite3_close refuses while any is left.
void Preferences::closeDatabase() {
  sqlite3_finalize(upsert_);
  sqlite3_finalize(remove_);
  upsert_ = remove_ = nullptr;
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

const Preferences::Value* Preferences::find(std::string_view key) const {
  // Hash and equal_to<> are transparent, so the lookup needs no temporary string.
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

int Preferences::getInt(std::string_view key, int fallback) const {
  auto* v = find(key);
  // No conversion between types: a key stored as float gives the fallback here.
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

// An empty value deletes the row, and deleting a key that has no row still succeeds. Only int,
// float and string values get here, since the setters make no others.
bool Preferences::writeRow(const std::string& key, const std::optional<Value>& value) {
  sqlite3_stmt* s = value ? upsert_ : remove_;
  sqlite3_reset(s);
  // SQLITE_STATIC means that SQLite keeps the pointer and makes no copy, so key and text must live
  // until the step is done; the bindings are cleared before returning.
  sqlite3_bind_text(s, 1, key.data(), int(key.size()), SQLITE_STATIC);
  if (value) {
    sqlite3_bind_int(s, 2, int(value->index()));
    if (auto* i = std::get_if<int>(&*value)) sqlite3_bind_int(s, 3, *i);
    if (auto* f = std::get_if<float>(&*value)) sqlite3_bind_double(s, 3, *f);
    if (auto* t = std::get_if<std::string>(&*value))
      sqlite3_bind_text(s, 3, t->data(), int(t->size()), SQLITE_STATIC);
  }
  int rc = sqlite3_step(s);
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  return rc == SQLITE_DONE;
}

// Writes every pending change in one transaction; on failure they stay pending.
bool Preferences::flush(std::string* whyNot) {
  const bool wasFailing = unsaved();
  auto exec = [&](const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  };
  // A single change needs no BEGIN, since SQLite runs a lone statement as its own transaction. A
  // deleteAll counts as several, as writes may follow it.
  const bool several = clearPending_ || pending_.size() > 1;
  // IMMEDIATE takes the write lock at once, so a wait for another process happens here and not
  // midway.
  bool ok = !several || exec("BEGIN IMMEDIATE");
  // Goes before the queued rows: after a failed deleteAll and then setInt("a", 1), the file must
  // end up with just "a".
  if (ok && clearPending_) ok = exec("DELETE FROM prefs");
  for (auto it = pending_.begin(); ok && it != pending_.end(); ++it) ok = writeRow(it->first, it->second);
  if (ok && several) ok = exec("COMMIT");
  if (!ok) {
    // Read before ROLLBACK, which would replace the message.
    if (whyNot) *whyNot = sqlite3_errmsg(db_);
    // Some errors make SQLite roll back by itself; autocommit is then on again and there is
    // nothing left to undo.
    if (several && !sqlite3_get_autocommit(db_)) exec("ROLLBACK");
    return false;
  }
  pending_.clear();
  clearPending_ = false;
  if (wasFailing) sqlite3_busy_timeout(db_, int(busyTimeout_.count()));
  return true;
}

void Preferences::put(std::string_view key, std::optional<Value> value) {
  ++writes_;
  // Must be asked before the change is queued, as unsaved() is true from then on.
  const bool wasFailing = unsaved();
  auto p = pending_.find(key);
  // A newer change to the same key replaces the queued one, so the queue holds one entry per key.
  // The value is copied here because values_ takes it by move below.
  if (p != pending_.end())
    p->second = value;
  else
    pending_.emplace(std::string(key), value);
  if (value) {
    auto it = values_.find(key);
    if (it != values_.end())
      it->second = std::move(*value);
    else
      values_.emplace(std::string(key), std::move(*value));
  } else if (auto it = values_.find(key); it != values_.end()) {
    values_.erase(it);
  }
  save(wasFailing);
}

// Logs only when the state changes. With a locked file the first write logs an error and shortens
// the wait to 50 ms, further failures are silent, and the first success logs once; flush has by
// then restored the full timeout.
void Preferences::save(bool wasFailing) {
  std::string why;
  if (flush(&why)) {
    if (wasFailing) Log::info("Preference store " + path_ + ": saving again");
  } else if (!wasFailing) {
    Log::error("Preference store " + path_ + ": cannot save (" + why +
               "); the change is kept and tried again at the next write");
    sqlite3_busy_timeout(db_, kRetryBusyMs);
  }
}

void Preferences::setInt(std::string_view key, int value) { put(key, Value(value)); }
void Preferences::setFloat(std::string_view key, float value) { put(key, Value(value)); }
void Preferences::setString(std::string_view key, std::string_view value) {
  put(key, Value(std::string(value)));
}

// Queued even when the key is not in values_, so the delete still reaches the file.
void Preferences::deleteKey(std::string_view key) { put(key, std::nullopt); }

void Preferences::scrub() {
  if (db_) sqlite3_exec(db_, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
}

void Preferences::deleteAll() {
  ++writes_;
  const bool wasFailing = unsaved();
  values_.clear();
  // Older queued changes are void once everything is deleted; those made later queue up behind
  // clearPending_.
  pending_.clear();
  clearPending_ = true;
  save(wasFailing);
}

}  // namespace engine
