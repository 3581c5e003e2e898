/*
 * Builds a shop for stick and puck skins around one Storemanager: item grids on the left, a 3D
 * preview on the right, with coins and buy buttons beside it. buildStore creates the manager
 * first, fills its price and texture lists, then gives it handles to the widgets, while button
 * callbacks reach it through a handle of their own. Small components poll the manager's state
 * every frame to update the caption and the owned marks. The preview models draw with the
 * manager's own materials, and item numbers tie lists, buttons and locks together.
 */
#include "scenes/store.h"

#include <string>

#include "ads/AdsController.h"
#include "audio/ButtonSound.h"
#include "engine/camera.h"
#include "game/ApplicationController.h"
#include "game/CoinController.h"
#include "scenes/assets/image.h"
#include "scenes/figures.h"
#include "scenes/ui_kit.h"

namespace scenes {
namespace {

using engine::GameObject;
using glm::vec2;
using glm::vec3;
namespace u = scenes::ui;

// Turns the store's 3D previews slowly so the skin shows all round.
class PreviewSpin : public engine::Component {
 public:
  float degreesPerSecond = 40.0f;
  engine::Handle<GameObject> shownBy;  // the store camera: nobody sees the turn while it is off
  void update() override {
    // An empty handle does not stop the turn; only a camera that exists and is inactive does.
    if (auto* cam = shownBy.get(); cam && !cam->activeInHierarchy()) return;
    auto e = transform().localEulerAngles();
    // Unscaled time keeps the preview turning when the game's time scale is zero. At 40 degrees
    // per second a full turn takes 9 seconds.
    e.y += degreesPerSecond * engine::Time::unscaledDeltaTime();
    transform().setLocalEulerAngles(e);
  }
};

// Names the item on show under the preview, with its price while it is not owned.
class ItemCaption : public engine::Component {
 public:
  engine::Handle<Storemanager> store;
  engine::Handle<engine::Text> label;
  void update() override {
    Storemanager* s = store.get();
    if (!s || !label) return;
    // The shown item's number means a puck only while the puck panel is active; otherwise it is
    // read as a stick. The count must come from the same list, since the two may differ in length.
    bool pucks = s->PuckStorePanel && s->PuckStorePanel->activeSelf();
    int i = s->shownItem();
    int count = pucks ? int(std::size(kStorePuckPrices)) : int(std::size(kStoreStickPrices));
    // A number outside the list leaves the last name standing instead of looking up a skin that
    // does not exist.
    if (i < 0 || i >= count) return;
    const char* name = pucks ? assets::puckSkinName(i) : assets::stickSkinName(i);
    if (label->text != name) label->text = name;
  }
};

// Shows an item's price while its lock mark shows, and "OWNED" once it is owned
// (the store keeps the lock marks up to date).
class PriceTag : public engine::Component {
 public:
  engine::Handle<GameObject> lock, price, owned;
  // Each mark is written only when it is in the wrong state. When a lock has just been hidden,
  // locked is false: the price is still on, so it goes off, and the owned mark is still off, so it
  // comes on. The next frame changes nothing.
  void update() override {
    if (!lock) return;
    bool locked = lock->activeSelf();
    if (price && price->activeSelf() != locked) price->setActive(locked);
    if (owned && owned->activeSelf() == locked) owned->setActive(!locked);
  }
};

// The trigger is static and outlasts this call, and it is set even when there is no ads
// controller. The store's Close button puts it back to Revive.
void showRewardedFor(RewardTriggers trigger) {
  // The reward of the next advertisement goes to the store's shown item.
  ApplicationController::_RewardTriggerValue = trigger;
  if (auto* ads = AdsController::Instance()) ads->ShowPriorityRewardedAds();
}

// What buildTab hands back: entry k of both lists belongs to item k, an order the manager's lists
// share.
struct TabParts {
  GameObject* panel = nullptr;
  std::vector<engine::Handle<engine::Image>> buttons;
  std::vector<engine::Handle<GameObject>> locks;
};

// Makes one tab's grid of items. The prices array must hold at least count entries, and hockey
// decides whether a tap goes to CheckHockey or CheckPuck.
TabParts buildTab(GameObject& parent, const char* name, const char* iconPrefix, const int* prices, int count,
                  Storemanager& store, bool hockey) {
  TabParts t;
  auto& panel = u::element(parent, name, {{0, 0}, {1, 1}, {0, -40}, {-40, -200}, {0.5f, 0.5f}});
  t.panel = &panel.gameObject();
  const int columns = 4;
  const float cell = 150.0f, gap = 16.0f;
  for (int k = 0; k < count; ++k) {
    int row = k / columns, col = k % columns;
    // Subtracting 1.5 centres four columns, so it must change if columns does. Rows are 24 further
    // apart than columns to make room for the price below each slot. Item 5 is in row 1, column 1:
    // x = -0.5 * 166 = -83 and y = 90 - 190 = -100.
    vec2 pos{(float(col) - 1.5f) * (cell + gap), 90.0f - float(row) * (cell + gap + 24.0f)};
    auto store_h = store.handle<Storemanager>();
    // The item number is captured by value, so each button keeps its own k after the loop has
    // moved on.
    auto& slot = u::button(panel.gameObject(), "Item" + std::to_string(k), u::at({0.5f, 0.5f}, pos, {cell, cell}),
                           "ui/slot", "", 0, [store_h, k, hockey] {
                             if (auto* s = store_h.get()) hockey ? s->CheckHockey(k) : s->CheckPuck(k);
                           });
    auto& img = *slot.gameObject().getComponent<engine::Image>();
    t.buttons.push_back(img.handle<engine::Image>());
    // The sprite name is the prefix plus the number, such as "stick-icon/3". The icon covers most
    // of the slot, so it lets taps through to the button.
    u::image(slot.gameObject(), "Icon", u::fill(18), std::string(iconPrefix) + std::to_string(k)).raycastTarget = false;
    auto& price = u::element(slot.gameObject(), "Price", u::at({0.5f, 0}, {0, -18}, {cell, 30}));
    if (prices[k] > 0) {
      u::image(price.gameObject(), "Coin", u::at({0.5f, 0.5f}, {-42, 0}, {26, 26}), "icon/coin").raycastTarget = false;
      u::label(price.gameObject(), "Amount", u::at({0.5f, 0.5f}, {12, 0}, {80, 30}), std::to_string(prices[k]), 22,
               engine::Color(1), engine::HorizontalAlign::Left);
    } else {
      u::label(price.gameObject(), "Amount", u::fill(), "FREE", 22);
    }
    auto& lock = u::image(slot.gameObject(), "Lock", u::at({1, 1}, {-22, -22}, {44, 44}), "icon/lock");
    lock.raycastTarget = false;
    t.locks.push_back(lock.gameObject().handle());
    // Takes the same place as Price. Both start active, as does the lock, even for item 0;
    // PriceTag hides one of the two once it updates.
    auto& owned = u::element(slot.gameObject(), "Owned", u::at({0.5f, 0}, {0, -18}, {cell, 30}));
    u::image(owned.gameObject(), "Check", u::at({0.5f, 0.5f}, {-52, 0}, {26, 26}), "icon/check").raycastTarget = false;
    u::label(owned.gameObject(), "Text", u::at({0.5f, 0.5f}, {12, 0}, {100, 30}), "OWNED", 20, {0.55f, 0.9f, 0.55f, 1});
    auto& tag = slot.gameObject().addComponent<PriceTag>();
    tag.lock = lock.gameObject().handle();
    tag.price = price.gameObject().handle();
    tag.owned = owned.gameObject().handle();
  }
  return t;
}

}  // namespace

// The setup must name a canvas, which is dereferenced untested. The materials and the gameplay
// panel may be left null.
Storemanager& buildStore(engine::Engine& e, const StoreSetup& setup) {
  u::registerAssetSprites(e, {"ui/slot", "ui/slot_selected"});
  GameObject& root = e.createObject("Store");
  auto& store = root.addComponent<Storemanager>();
  auto sh = store.handle<Storemanager>();

  // The preview parts below take these same shared materials, so a texture set on them shows in
  // the preview, and on the scene's own puck or stick too when the caller supplied them.
  store.PuckMat = setup.puckMaterial ? setup.puckMaterial : solid({1, 1, 1, 1}, "puck/0");
  store.HockeyMat = setup.stickMaterial ? setup.stickMaterial : solid({1, 1, 1, 1}, "stick/0");
  store.NormalBtn = "ui/slot";
  store.HighlightBtn = "ui/slot_selected";
  // Textures and prices are pushed in step, so one index serves both: stick 3 is "stick/3" and
  // costs 400.
  for (int k = 0; k < int(std::size(kStoreStickPrices)); ++k) {
    store.HockeyTextures.push_back("stick/" + std::to_string(k));
    store.HockeyPrice.push_back(kStoreStickPrices[k]);
  }
  for (int k = 0; k < int(std::size(kStorePuckPrices)); ++k) {
    store.PuckTextures.push_back("puck/" + std::to_string(k));
    store.PuckPrice.push_back(kStorePuckPrices[k]);
  }

  // 3D previews in a little studio of their own, seen by the store's camera.
  GameObject& cam = e.createObject("StoreCamera", &root);
  cam.transform().setPosition(setup.previewAt + vec3(0, 0.4f, -3.2f));
  cam.transform().lookAt(setup.previewAt + vec3(0, 0.1f, 0));
  auto& camera = cam.addComponent<engine::Camera>();
  camera.depth = 10;
  camera.fieldOfView = 40;
  camera.clearColor = {0.08f, 0.12f, 0.24f, 1};
  // Starts off, which also holds both PreviewSpin components still. The backdrop made next is a
  // child of this object, so it comes and goes with the camera.
  cam.setActive(false);
  GameObject& studio = e.createObject("Studio", &cam);
  // The local offset keeps the backdrop 8 units ahead of the camera, behind the models, which
  // stand a little over 3 away. Across the 40 degree view that distance spans about 5.8 units (2 *
  // 8 * tan 20), so 40 by 24 leaves ample margin.
  studio.transform().setLocalPosition({0, 0, 8});
  studio.transform().setLocalScale({40, 24, 1});
  auto& backdrop = studio.addComponent<engine::MeshRenderer>();
  backdrop.mesh = "quad";
  backdrop.material = solid({0.1f, 0.16f, 0.32f, 1});
  backdrop.material->unlit = true;
  backdrop.castShadows = false;
  // Sits right of the item grid on screen.
  vec3 show = setup.previewAt + vec3(1.15f, 0.08f, 0.0f);
  GameObject& puck3d = e.createObject("Puck3D", &root);
  puck3d.transform().setPosition(show);
  // Tilted toward the camera; it turns about its own axis, so the face stays in view.
  puck3d.transform().setEulerAngles({-60, 0, 0});
  // The tilt stays on the parent and the turn goes on this child, so PreviewSpin can change the y
  // angle without touching the tilt.
  GameObject& puckBody = addPart(puck3d, "Puck", "cylinder", {0, 0, 0}, {0.62f, 0.13f, 0.62f}, store.PuckMat);
  puckBody.getComponent<engine::MeshRenderer>()->castShadows = false;
  puckBody.addComponent<PreviewSpin>().shownBy = cam.handle();
  GameObject& stick3d = e.createObject("Hockey3D", &root);
  stick3d.transform().setPosition(show + vec3(-0.1f, -0.12f, 0));
  // Shaft leaning right, the blade off its lower end toward the left.
  addPart(stick3d, "Shaft", "box", {0.2f, 0.25f, 0}, {0.06f, 1.25f, 0.08f}, store.HockeyMat, {0, 0, -35});
  addPart(stick3d, "Blade", "box", {-0.34f, -0.27f, 0}, {0.42f, 0.12f, 0.045f}, store.HockeyMat, {0, 0, 4});
  // Sits on the parent so shaft and blade turn as one piece. At 30 degrees per second a turn takes
  // 12 seconds.
  auto& stickSpin = stick3d.addComponent<PreviewSpin>();
  stickSpin.degreesPerSecond = 30.0f;
  stickSpin.shownBy = cam.handle();
  for (auto* part : stick3d.getComponentsInChildren<engine::MeshRenderer>()) part->castShadows = false;
  store.Camera = cam.handle();
  store.Puck3D = puck3d.handle();
  store.Hockey3D = stick3d.handle();

  // The panel: item grid on the left, the preview shows through on the right.
  GameObject* canvas = setup.canvas;
  auto& panel = u::element(*canvas, "StorePanel", u::fill());
  panel.gameObject().setActive(false);
  store.StorePanel = panel.gameObject().handle();
  // The shelf takes the left 56% of the width and Side the rest. Side has no image of its own, so
  // the preview shows through it; the two 0.56 values have to change together.
  auto& shelf = u::image(panel.gameObject(), "Shelf", {{0, 0}, {0.56f, 1}, {0, 0}, {0, 0}, {0.5f, 0.5f}}, "",
                         {0.05f, 0.08f, 0.17f, 0.96f});
  u::label(shelf.gameObject(), "Title", u::at({0, 1}, {40, -48}, {300, 60}, {0, 0.5f}), "STORE", 44, u::kGold,
           engine::HorizontalAlign::Left);
  // The shelf takes taps so the scene beneath does not.
  auto tab = [&](const char* name, float x, const char* caption, bool hockey) -> GameObject& {
    auto& b = u::button(shelf.gameObject(), name, u::at({0.5f, 1}, {x, -120}, {220, 64}), "button/blue", caption, 26,
                        [sh, hockey] {
                          if (auto* s = sh.get()) hockey ? s->HockeyStore() : s->PuckStore();
                        });
    auto& mark = u::image(b.gameObject(), "Highlight", u::at({0.5f, 0}, {0, -8}, {180, 8}), "", u::kGold);
    mark.raycastTarget = false;
    // Returns the gold mark, not the button, because the mark is what the manager's highlight
    // fields hold.
    return mark.gameObject();
  };
  store.HockeyBtnHighlight = tab("SticksTab", -120, "STICKS", true).handle();
  store.PuckBtnHighlight = tab("PucksTab", 120, "PUCKS", false).handle();

  TabParts sticks = buildTab(shelf.gameObject(), "HockeyStorePanel", "stick-icon/", kStoreStickPrices,
                             int(std::size(kStoreStickPrices)), store, true);
  TabParts pucks = buildTab(shelf.gameObject(), "PuckStorePanel", "puck-icon/", kStorePuckPrices,
                            int(std::size(kStorePuckPrices)), store, false);
  store.HockeyStorePanel = sticks.panel->handle();
  store.PuckStorePanel = pucks.panel->handle();
  store.HockeyBtn = sticks.buttons;
  store.PuckBtn = pucks.buttons;
  store.HockeylockBtn = sticks.locks;
  store.PucklockBtn = pucks.locks;

  // Coins, buy and free buttons under the preview.
  auto& side = u::element(panel.gameObject(), "Side", {{0.56f, 0}, {1, 1}, {0, 0}, {0, 0}, {0.5f, 0.5f}});
  auto& coins = u::image(side.gameObject(), "CoinBox", u::at({0, 1}, {30, -48}, {200, 58}, {0, 0.5f}), "",
                         {0, 0, 0, 0.45f});
  u::image(coins.gameObject(), "Coin", u::at({0, 0.5f}, {34, 0}, {40, 40}), "icon/coin");
  auto& coinText = u::label(coins.gameObject(), "Coins", u::at({0, 0.5f}, {64, 0}, {130, 50}, {0, 0.5f}), "0", 30,
                            engine::Color(1), engine::HorizontalAlign::Left);
  auto& cc = coins.gameObject().addComponent<CoinController>();
  cc._CoinText = coinText.handle<engine::Text>();
  // The trigger goes back to Revive before the panel closes, so a rewarded advertisement shown
  // later in play is not marked as a skin unlock.
  u::button(side.gameObject(), "Close", u::at({1, 1}, {-52, -48}, {72, 72}), "icon/close", "", 0, [sh] {
    ApplicationController::_RewardTriggerValue = RewardTriggers::Revive;
    if (auto* s = sh.get()) s->StorePanelStatus(false);
  });
  auto& caption = u::label(side.gameObject(), "ItemName", u::at({0.5f, 0}, {0, 150}, {480, 56}), "", 40, u::kGold);
  auto& ic = caption.gameObject().addComponent<ItemCaption>();
  ic.store = sh;
  ic.label = caption.handle<engine::Text>();
  // Each tab carries its own buy row, placed under the preview.
  auto buyRow = [&](GameObject& tabPanel, const char* name, bool hockey) {
    // The row is a child of its tab's panel, so it shows and hides with the tab. Its x of 302 from
    // the panel's right edge carries it beyond the shelf, under the preview.
    auto& row = u::element(tabPanel, name, u::at({1, 0}, {302, 20}, {480, 80}));
    auto& buy = u::button(row.gameObject(), hockey ? "HockeyBuy" : "PuckBuy", u::at({0.5f, 0.5f}, {-120, 0}, {220, 76}),
                          "button/green", "BUY", 30, [sh, hockey] {
                            if (auto* s = sh.get()) hockey ? s->BuyHockey() : s->BuyPuck();
                          });
    auto& free = u::button(row.gameObject(), hockey ? "HockeyFree" : "PuckFree",
                           u::at({0.5f, 0.5f}, {120, 0}, {220, 76}), "button/orange", "FREE (AD)", 26, [hockey] {
                             showRewardedFor(hockey ? RewardTriggers::UnlockHockey : RewardTriggers::UnlockPuck);
                           });
    (hockey ? store.HockeyBuy : store.PuckBuy) = buy.gameObject().handle();
    (hockey ? store.HockeyFree : store.PuckFree) = free.gameObject().handle();
  };
  buyRow(*sticks.panel, "HockeyButtons", true);
  buyRow(*pucks.panel, "PuckButtons", false);

  if (setup.gameplayPanel) store.GameplayPanel = setup.gameplayPanel->handle();
  // Has to run after every button is made, as later ones would get no sound. The panel is already
  // inactive, hence the argument that includes inactive children.
  for (auto* b : panel.gameObject().getComponentsInChildren<engine::Button>(true)) {
    auto& sound = b->gameObject().addComponent<ButtonSound>();
    sound.Gameplay = setup.gameplaySounds;
    // The match is by object name, so renaming the Close button would lose its back sound.
    if (b->gameObject().name() == "Close") sound.Type = AudioLibrary::BackClick;
  }
  return store;
}

// Returns the button's object so the caller can show or hide it. The callback holds a handle, so a
// tap after the store is gone opens nothing.
engine::GameObject& addStoreButton(engine::GameObject& parent, Storemanager& store, glm::vec2 anchor,
                                   glm::vec2 position, float size) {
  auto sh = store.handle<Storemanager>();
  auto& b = ui::button(parent, "StoreButton", ui::at(anchor, position, {size, size}), "circle", "", 0, [sh] {
    if (auto* s = sh.get()) s->StorePanelStatus(true);
    // Have an advertisement ready, so the first tap on a free button shows one.
    if (auto* ads = AdsController::Instance(); ads && !ads->rewardedAd) ads->RequestRewardedAd();
  });
  b.gameObject().getComponent<engine::Image>()->color = {0.98f, 0.62f, 0.15f, 1};
  // The margin grows with the button: the default size of 84 gives about 15 on each side.
  ui::image(b.gameObject(), "Cart", ui::fill(size * 0.18f), "icon/cart").raycastTarget = false;
  return b.gameObject();
}

}  // namespace scenes
