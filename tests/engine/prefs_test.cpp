/*
 * Checks engine::Preferences against real SQLite files in a temporary folder, mostly by writing
 * through one object and reading back through another on the same path. Forked children play a
 * process that is killed or that holds a lock, and pipes tell the parent when the child has
 * reached the needed point. Small helpers go to the database directly through SQLite, to plant
 * rows or to see what is really stored. Captured log lines are shared by the whole process, so
 * tests that check messages clear them before opening the store.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "engine/log.h"
#include "engine/prefs.h"
#include "tests/support/runner.h"

using engine::Preferences;
using testing_support::TempDir;

TEST(Preferences, ValuesSurviveReopeningTheFile) {
  TempDir dir;
  {
    // The scope destroys this object before the file is opened again, so the values below come
    // from disk and not from memory.
    Preferences p(dir.file("prefs.db"));
    p.setInt("coins", 250);
    p.setFloat("sfx", 0.5f);
    p.setString("name", "Ada");
    p.setInt("gone", 1);
    p.deleteKey("gone");
  }
  Preferences p(dir.file("prefs.db"));
  EXPECT_EQ(p.getInt("coins"), 250);
  EXPECT_FLOAT_EQ(p.getFloat("sfx"), 0.5f);
  EXPECT_EQ(p.getString("name"), "Ada");
  EXPECT_FALSE(p.hasKey("gone"));
  EXPECT_EQ(p.getInt("absent", 7), 7);
  // A value read as the wrong type gives the fallback, as stored keys keep their type.
  EXPECT_EQ(p.getInt("sfx", -1), -1);
}

TEST(Preferences, AWriteThatReturnedSurvivesSigkill) {
  TempDir dir;
  std::string path = dir.file("prefs.db");
  // The child writes to ready[1] only after setInt has returned, and the parent blocks on ready[0]
  // until then, so the kill cannot come before the write.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // The parent opens the store only after the child is dead, because an SQLite connection must not
  // be carried across a fork.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Preferences p(path);
    p.setInt("coins", 4242);
    char ok = 1;
    (void)!write(ready[1], &ok, 1);
    pause();  // killed here, without any chance to flush or close
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  // Proves that the child ended by the signal and did not leave through _exit.
  ASSERT_TRUE(WIFSIGNALED(status));
  Preferences p(path);
  EXPECT_EQ(p.getInt("coins"), 4242);
  close(ready[0]);
  close(ready[1]);
}

TEST(Preferences, ACorruptFileIsMovedAsideWithAMessage) {
  TempDir dir;
  std::string path = dir.file("prefs.db");
  {
    std::ofstream f(path, std::ios::binary);
    // The text lacks the header SQLite expects at the start of a database, so the file cannot be
    // opened as one.
    f << "this is not a database, just some bytes the user might want back";
  }
  engine::Log::setEcho(false);
  engine::Log::setCapture(true);
  engine::Log::clearCaptured();
  Preferences p(path);
  ASSERT_TRUE(p.movedAside().has_value());
  EXPECT_TRUE(engine::Log::contains("Preference store " + path + " is unreadable"));
  // The message also names the new place, so the user can find the old file.
  EXPECT_TRUE(engine::Log::contains(*p.movedAside()));
  std::ifstream kept(*p.movedAside());
  std::string content((std::istreambuf_iterator<char>(kept)), {});
  EXPECT_NE(content.find("the user might want back"), std::string::npos);
  // The new store works and starts empty.
  EXPECT_FALSE(p.hasKey("coins"));
  p.setInt("coins", 1);
  // p is still open here, so the write must be visible to another connection without closing the
  // first.
  EXPECT_EQ(Preferences(path).getInt("coins"), 1);
}

namespace {

// Another process holding the store: it takes its lock, says so, and lets go when
// told (or when the pipes close).
class OtherProcess {
 public:
  // The child runs sql on a connection of its own, reports the result as one byte and then blocks
  // on go_. The parent waits for that byte, so when locked() is true the lock is already held.
  OtherProcess(const std::string& path, const char* sql) {
    if (pipe(ready_) != 0 || pipe(go_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      sqlite3* db = nullptr;
      sqlite3_open(path.c_str(), &db);
      char ok = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
      (void)!write(ready_[1], &ok, 1);
      (void)!read(go_[0], &ok, 1);
      // Undoes what sql inserted, so a row written under the lock never reaches the store.
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(db);
      // _exit skips the exit handlers and stdio buffers copied from the test process, which would
      // otherwise run or be flushed twice.
      _exit(0);
    }
    char ok = 0;
    locked_ = read(ready_[0], &ok, 1) == 1 && ok;
  }
  ~OtherProcess() { release(); }
  bool locked() const { return locked_; }
  // Waits for the child to exit, so its lock is gone on return. pid_ then becomes -1, which makes
  // a second call, such as the one from the destructor, do nothing.
  void release() {
    if (pid_ <= 0) return;
    char go = 1;
    (void)!write(go_[1], &go, 1);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    for (int fd : {ready_[0], ready_[1], go_[0], go_[1]}) close(fd);
  }

 private:
  int ready_[2] = {-1, -1}, go_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool locked_ = false;
};

// ASSERT_EQ needs a function returning void, and its failure ends this helper but not the test
// that called it.
void exec(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// The first column of the first row as text, so an integer comes back as its digits; no row gives
// an empty string.
std::string scalar(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  std::string out = sqlite3_step(s) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0)) : "";
  // SQLite owns the column text and frees it with the statement, so it is copied into out before
  // this point.
  sqlite3_finalize(s);
  sqlite3_close(db);
  return out;
}

// Counts folders as well as files, without looking inside them.
int filesIn(const std::string& dir) {
  int n = 0;
  for ([[maybe_unused]] auto& f : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

}  // namespace

TEST(Preferences, AStoreLockedOrUnopenableIsLeftAsItIsAndStops) {
  using namespace std::chrono_literals;
  TempDir dir;
  std::string path = dir.file("prefs.db");
  { Preferences(path).setInt("coins", 208); }

  struct Case {
    const char* name;
    // A function, so that the lock is taken or the folder made in the case's own turn and not
    // while the table is built.
    std::function<std::unique_ptr<OtherProcess>()> arrange;
    std::string path;
    const char* says;
  } cases[] = {
      {"locked by another process",
       [&] {
         // In SQLite's WAL mode BEGIN EXCLUSIVE alone still lets readers in; the exclusive locking
         // mode keeps them out too.
         return std::make_unique<OtherProcess>(
             path, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM prefs;");
       },
       path, "is locked by another process; close the other copy of the game"},
      {"a folder where the file should be",
       [&] {
         std::filesystem::create_directory(dir.file("folder.db"));
         return nullptr;
       },
       dir.file("folder.db"), "cannot be opened for reading and writing"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives until the end of this turn of the loop, so the lock is held during the whole attempt
    // to open.
    auto other = c.arrange();
    if (other) {
      ASSERT_TRUE(other->locked());
    }
    // Counted after arrange, which may itself add a folder.
    int before = filesIn(dir.path());
    try {
      Preferences p(c.path, 200ms);
      ADD_FAILURE() << "opened";
    } catch (const engine::PreferencesError& e) {
      std::string text = e.what();
      EXPECT_NE(text.find(c.path + " " + c.says), std::string::npos) << text;
      EXPECT_EQ(text.find('\n'), std::string::npos);
    }
    EXPECT_EQ(filesIn(dir.path()), before);  // nothing moved aside
  }
  EXPECT_EQ(Preferences(path).getInt("coins"), 208);
}

TEST(Preferences, AWriteThatFailsIsKeptAndRetriedAtTheNextWrite) {
  using namespace std::chrono_literals;
  TempDir dir;
  std::string path = dir.file("prefs.db");
  engine::Log::setEcho(false);
  engine::Log::setCapture(true);
  engine::Log::clearCaptured();
  Preferences p(path, 100ms);
  p.setInt("coins", 208);
  {
    // BEGIN IMMEDIATE takes the write lock, so the saves below fail. The inserted row is rolled
    // back on release, hence no "other" key at the end.
    OtherProcess other(path, "BEGIN IMMEDIATE; INSERT INTO prefs VALUES('other', 0, 1);");
    ASSERT_TRUE(other.locked());
    p.setInt("coins", 416);
    p.deleteKey("coins-old");
    EXPECT_TRUE(p.unsaved());
    EXPECT_EQ(p.getInt("coins"), 416);  // the session plays on with it
    p.setInt("gold", 3);
    EXPECT_TRUE(p.unsaved());
    EXPECT_EQ(engine::Log::countOf(engine::LogLevel::Error), 1);  // one line, not one per write
  }
  // The first write after the lock is gone. It saves the float together with the held back 416 and
  // 3, and so clears unsaved().
  p.setFloat("sfx", 0.5f);
  EXPECT_FALSE(p.unsaved());
  EXPECT_TRUE(engine::Log::contains("saving again"));
  Preferences back(path);
  EXPECT_EQ(back.getInt("coins"), 416);
  EXPECT_EQ(back.getInt("gold"), 3);
  EXPECT_FLOAT_EQ(back.getFloat("sfx"), 0.5f);
  EXPECT_FALSE(back.hasKey("other"));
}

TEST(Preferences, StoredValuesOutOfRangeOrOfAnotherTypeAreLeftInPlace) {
  TempDir dir;
  std::string path = dir.file("prefs.db");
  // A table as an older or foreign writer may have left it: rowid, NULL keys allowed.
  exec(path,
       "CREATE TABLE prefs(key TEXT PRIMARY KEY, type INTEGER NOT NULL, value);"
       "INSERT INTO prefs VALUES('coins', 0, 99999999999), ('gold', 0, 'lots'),"
       "('sfx', 1, x'00'), ('music', 1, 1e300), ('name', 2, 5), ('odd', 7, 1),"
       "('levelUnlocked3', 0, 1), ('sensitivity', 1, 2), (NULL, 0, 1), (NULL, 1, 2);");
  engine::Log::setEcho(false);
  engine::Log::setCapture(true);
  engine::Log::clearCaptured();
  Preferences p(path);
  // Odd rows alone do not make the file unreadable, so the store stays where it is.
  EXPECT_FALSE(p.movedAside());
  struct Case {
    const char* key;
    // False where the value does not fit its type number: 99999999999 is beyond a 32-bit int,
    // 1e300 beyond a float, and 'name' is marked as a string but holds the integer 5.
    bool readable;
  } cases[] = {{"coins", false}, {"gold", false}, {"sfx", false}, {"music", false},
               {"name", false},  {"odd", false},  {"levelUnlocked3", true}, {"sensitivity", true}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_TRUE(p.hasKey(c.key));
    // Checks both ways: an unreadable key must be logged and a readable one must not be.
    EXPECT_EQ(engine::Log::contains(std::string("\"") + c.key + "\" is out of range"), !c.readable);
  }
  EXPECT_EQ(p.getInt("coins", -7), -7);
  EXPECT_EQ(p.getInt("gold", -7), -7);
  EXPECT_FLOAT_EQ(p.getFloat("sfx", 1), 1);
  EXPECT_EQ(p.getString("name", "x"), "x");
  EXPECT_EQ(p.getInt("levelUnlocked3"), 1);
  EXPECT_FLOAT_EQ(p.getFloat("sensitivity"), 2);
  // SQLite lets such a primary key hold several NULLs, so both keyless rows got into the table.
  EXPECT_TRUE(engine::Log::contains("skipped 2 rows without a key"));
  // Nothing was overwritten by reading.
  EXPECT_EQ(scalar(path, "SELECT value FROM prefs WHERE key = 'coins'"), "99999999999");
  EXPECT_EQ(scalar(path, "SELECT value FROM prefs WHERE key = 'gold'"), "lots");
  // An explicit write does replace the unreadable value.
  p.setInt("coins", 5);
  EXPECT_EQ(Preferences(path).getInt("coins"), 5);
}
