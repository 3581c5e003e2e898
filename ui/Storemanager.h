#pragma once
// The store: two tabs (hockey sticks and pucks) with item buttons, lock marks,
// a 3D preview, coin prices and the gifts a rewarded advertisement grants. The
// chosen items are persisted and shown by swapping the main texture of the
// stick and puck materials.

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/render_components.h"
#include "engine/single_instance.h"
#include "engine/ui.h"

class DataController;

class Storemanager : public engine::SingleInstance<Storemanager> {
 public:
  engine::Handle<engine::GameObject> StorePanel;
  engine::Handle<engine::GameObject> Camera;
  engine::Handle<engine::GameObject> GameplayPanel;
  engine::Handle<engine::GameObject> PuckStorePanel;
  engine::Handle<engine::GameObject> HockeyStorePanel;
  engine::Handle<engine::GameObject> PuckBtnHighlight;
  engine::Handle<engine::GameObject> HockeyBtnHighlight;
  engine::Handle<engine::GameObject> Puck3D;
  engine::Handle<engine::GameObject> Hockey3D;
  std::vector<std::string> PuckTextures;    // texture names, one per item
  std::vector<std::string> HockeyTextures;
  std::shared_ptr<engine::Material> PuckMat;
  std::shared_ptr<engine::Material> HockeyMat;
  std::vector<engine::Handle<engine::Image>> HockeyBtn;
  std::vector<engine::Handle<engine::Image>> PuckBtn;
  std::vector<engine::Handle<engine::GameObject>> HockeylockBtn;
  std::vector<engine::Handle<engine::GameObject>> PucklockBtn;
  std::vector<int> HockeyPrice;
  std::vector<int> PuckPrice;
  engine::Handle<engine::GameObject> HockeyBuy;
  engine::Handle<engine::GameObject> PuckBuy;
  engine::Handle<engine::GameObject> HockeyFree;
  engine::Handle<engine::GameObject> PuckFree;
  std::string HighlightBtn;  // sprite names
  std::string NormalBtn;

  static inline engine::Handle<Storemanager>& instance = slot;

  void start() override;

  void StorePanelStatus(bool t);
  void HockeyStore();
  void PuckStore();
  void CheckHockey(int i);
  void CheckPuck(int i);
  void BuyHockey();
  void BuyPuck();
  void GiftHockey();
  void GiftPuck();
  void UnlockingHockey();
  void UnlockingPuck();
  void UnlockAllStore();

  int shownItem() const { return tempSelectedItem; }

 private:
  // One tab's fields, so both tabs share the same steps.
  struct Tab {
    std::vector<std::string>& textures;
    std::shared_ptr<engine::Material>& material;
    std::vector<engine::Handle<engine::Image>>& buttons;
    std::vector<engine::Handle<engine::GameObject>>& locks;
    std::vector<int>& prices;
    engine::Handle<engine::GameObject>& buy;
    engine::Handle<engine::GameObject>& free;
    bool (DataController::*owned)(int);
    void (DataController::*own)(int);
    int (*chosen)();
    void (*choose)(int);
  };
  Tab hockey();
  Tab puck();
  void check(Tab tab, int i);
  void give(Tab tab);
  void buy(Tab tab);
  void refreshLocks(Tab tab);
  bool valid(const Tab& tab, int i) const;
  DataController* data();

  int tempSelectedItem = 0;
  engine::Handle<DataController> _dataController;
};
