// The splash sequence, loading by scene name and the analytics start-up.

#include <gtest/gtest.h>

#include "engine/ui.h"
#include "tests/support/runner.h"
#include "ui/AnalyticsInit.h"
#include "ui/AnalyticsSdk.h"
#include "ui/SceneLoader.h"
#include "ui/SplashLoading.h"

using testing_support::EngineFixture;

namespace {

// Registers two scenes in a fixed order, so Splash is index 0 and MainMenu is index 1. Each leaves
// a named object behind by which a test can recognise it.
class SceneFlowTest : public EngineFixture {
 protected:
  void addScenes() {
    eng().addScene("Splash", [](engine::Engine& e) { e.createObject("splash scene"); });
    eng().addScene("MainMenu", [](engine::Engine& e) { e.createObject("menu scene"); });
  }
};

TEST_F(SceneFlowTest, SplashThenLoadingScreenThenTheMenu) {
  addScenes();
  eng().openScene(0);
  auto& splash = eng().createObject("SplashPicture");
  splash.setActive(false);
  auto& loading = eng().createObject("LoadingScreen");
  loading.setActive(false);
  auto& label = eng().createObject("Label").addComponent<engine::Text>();
  auto& s = eng().createObject("Splash").addComponent<SplashLoading>();
  s.Splash = splash.handle();
  s.Loading = loading.handle();
  s.m_Text = label.handle<engine::Text>();
  s.m_Wait = 0.5f;

  frames(1);
  EXPECT_TRUE(splash.activeSelf());
  EXPECT_FALSE(loading.activeSelf());
  // One frame plus 1.9 s keeps the splash up, and another 0.2 s ends it, which brackets its length
  // at about two seconds whatever m_Wait is set to.
  seconds(1.9);
  EXPECT_TRUE(splash.activeSelf());
  seconds(0.2);
  EXPECT_FALSE(splash.activeSelf());
  EXPECT_TRUE(loading.activeSelf());
  EXPECT_EQ(label.text, "");
  // The load starts in the frame the wait ends, with no extra frame.
  ASSERT_TRUE(stepUntil([&] { return !label.text.empty(); }, 1.0));
  EXPECT_EQ(label.text, "0%");
  ASSERT_TRUE(stepUntil([&] { return eng().activeSceneIndex() == 1; }, 2.0));
  EXPECT_NE(eng().find("menu scene"), nullptr);
}

TEST_F(SceneFlowTest, SceneLoaderLoadsByNameAtOnce) {
  addScenes();
  eng().openScene(0);
  auto& loader = eng().createObject("Loader").addComponent<SceneLoader>();
  frames(1);
  loader.LoadA("MainMenu");
  EXPECT_TRUE(logged("sceneName to load: MainMenu"));
  frames(1);
  EXPECT_EQ(eng().activeSceneIndex(), 1);

  // The first loader went away with the Splash scene, so a new one is needed. An unknown name
  // leaves the current scene in place and logs one error.
  auto& again = eng().createObject("Loader").addComponent<SceneLoader>();
  again.LoadA("Nowhere");
  frames(1);
  EXPECT_EQ(eng().activeSceneIndex(), 1);
  EXPECT_EQ(errorsLogged(), 1);
}

TEST_F(SceneFlowTest, AnalyticsCollectionIsOnWhateverTheCheckSays) {
  auto& sdk = analytics_sdk::Analytics::instance();
  for (auto status : {analytics_sdk::DependencyStatus::UnavailableOther,
                      analytics_sdk::DependencyStatus::Available}) {
    // The SDK is a shared instance. Switching collection off first means that a true result can
    // only come from this turn's AnalyticsInit.
    sdk.SetAnalyticsCollectionEnabled(false);
    sdk.nextStatus = status;
    auto& o = eng().createObject("Analytics");
    o.addComponent<AnalyticsInit>();
    frames(1);
    // Delivers the pending dependency check, so the result is read after both possible answers
    // have had their effect.
    sdk.drain();
    EXPECT_TRUE(sdk.collectionEnabled());
    eng().destroy(o);
  }
}

}  // namespace
