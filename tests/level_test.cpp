// Scene tests of the real level scenes: built from the build list, played
// through the scripted pointer.

#include <gtest/gtest.h>

#include <cstdio>

#include "game/GameController.h"
#include "scenes/autoplay.h"
#include "scenes/build_list.h"
#include "scenes/levels/levels.h"
#include "tests/support/runner.h"
#include "ui/IngameController.h"

using GC = GameController;

namespace {

class LevelTest : public testing_support::EngineFixture {
 protected:
  void open(int buildIndex) {
    scenes::registerScenes(eng());
    eng().openScene(buildIndex);
    frames(2);
  }
};

TEST_F(LevelTest, BotPlaysTheIceRinkToItsEnd) {
  open(2);
  scenes::Autoplay::install(eng());
  auto* ui = IngameController::instance.get();
  ASSERT_NE(ui, nullptr);
  ASSERT_TRUE(stepUntil([&] { return ui->LevelComplete->activeSelf() || ui->LevelFail->activeSelf(); }, 150));
  EXPECT_EQ(errorsLogged(), 0);
}

}  // namespace
