#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "engine/log.h"
#include "engine/prefs.h"
#include "tests/support/runner.h"

using engine::Preferences;
using testing_support::TempDir;

TEST(Preferences, ValuesSurviveReopeningTheFile) {
  TempDir dir;
  {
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
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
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
    f << "this is not a database, just some bytes the user might want back";
  }
  engine::Log::setEcho(false);
  engine::Log::setCapture(true);
  engine::Log::clearCaptured();
  Preferences p(path);
  ASSERT_TRUE(p.movedAside().has_value());
  EXPECT_TRUE(engine::Log::contains("Preference store " + path + " is unreadable"));
  EXPECT_TRUE(engine::Log::contains(*p.movedAside()));
  std::ifstream kept(*p.movedAside());
  std::string content((std::istreambuf_iterator<char>(kept)), {});
  EXPECT_NE(content.find("the user might want back"), std::string::npos);
  // The new store works and starts empty.
  EXPECT_FALSE(p.hasKey("coins"));
  p.setInt("coins", 1);
  EXPECT_EQ(Preferences(path).getInt("coins"), 1);
}
