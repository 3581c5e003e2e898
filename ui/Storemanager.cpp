/*
 * Runs both store tabs through the same steps: hockey() and puck() bundle a tab's fields and
 * accessors into a Tab, and check, buy, give and refreshLocks work on that. Checking an item
 * previews it and remembers its number in tempSelectedItem; buying or gifting then acts on the
 * remembered number. Ownership and coins are kept by DataController, the chosen items by
 * ApplicationController.
 */
#include "ui/Storemanager.h"

#include "game/ApplicationController.h"
#include "game/DataController.h"
#include "game/GameController.h"

using engine::setActive;

DataController* Storemanager::data() {
  // Looks the store up again whenever the handle is empty, so callers must still expect null.
  if (!_dataController) {
    if (auto* d = DataController::instance()) _dataController = d->handle<DataController>();
  }
  return _dataController.get();
}

Storemanager::Tab Storemanager::hockey() {
  // Values match Tab's members by position; buy and free share a type, so swapping them would
  // still compile. The members are references into this object, so a Tab must not outlive it.
  return {HockeyTextures, HockeyMat, HockeyBtn, HockeylockBtn, HockeyPrice, HockeyBuy, HockeyFree,
          &DataController::GetUnlockHockey, &DataController::SetUnlockHockey,
          &ApplicationController::SelectedInventoryItemHockey,
          &ApplicationController::setSelectedInventoryItemHockey};
}

Storemanager::Tab Storemanager::puck() {
  return {PuckTextures, PuckMat, PuckBtn, PucklockBtn, PuckPrice, PuckBuy, PuckFree,
          &DataController::GetUnlockPuck, &DataController::SetUnlockPuck,
          &ApplicationController::SelectedInventoryItemPuck,
          &ApplicationController::setSelectedInventoryItemPuck};
}

void Storemanager::start() {
  if (auto* d = DataController::instance()) _dataController = d->handle<DataController>();
  CheckPuck(ApplicationController::SelectedInventoryItemPuck());
  CheckHockey(ApplicationController::SelectedInventoryItemHockey());
  // Every item owned from the start is meant, as the level map opens every level.
  UnlockAllStore();
}

void Storemanager::StorePanelStatus(bool t) {
  setActive(StorePanel, t);
  setActive(Camera, t);
  setActive(GameplayPanel, !t);
  // Goes back to the hockey tab on opening and on closing alike.
  HockeyStore();
  if (t) {
    GameController::gameStatus = GameController::GameStatus::Pause;
  } else {
    GameController::gameStatus = GameController::GameStatus::InGame;
    // Checking an item swaps the material's texture even if it is not owned, so closing puts the
    // chosen items back. Hockey goes last, which leaves tempSelectedItem on the stick and matches
    // the hockey tab selected above.
    CheckPuck(ApplicationController::SelectedInventoryItemPuck());
    CheckHockey(ApplicationController::SelectedInventoryItemHockey());
  }
}

void Storemanager::HockeyStore() {
  setActive(PuckStorePanel, false);
  setActive(HockeyStorePanel, true);
  setActive(PuckBtnHighlight, false);
  setActive(HockeyBtnHighlight, true);
  setActive(Hockey3D, true);
  setActive(Puck3D, false);
  UnlockingHockey();
}

void Storemanager::PuckStore() {
  setActive(HockeyStorePanel, false);
  setActive(PuckStorePanel, true);
  setActive(HockeyBtnHighlight, false);
  setActive(PuckBtnHighlight, true);
  setActive(Puck3D, true);
  setActive(Hockey3D, false);
  UnlockingPuck();
}

void Storemanager::UnlockingHockey() { refreshLocks(hockey()); }
void Storemanager::UnlockingPuck() { refreshLocks(puck()); }

void Storemanager::refreshLocks(Tab tab) {
  DataController* d = data();
  if (!d) return;
  // The position in the lock list is the item number, and a mark shows while that item is not
  // owned.
  for (std::size_t k = 0; k < tab.locks.size(); ++k)
    setActive(tab.locks[k], !(d->*tab.owned)(int(k)));
}

void Storemanager::UnlockAllStore() {
  DataController* d = data();
  if (!d) return;
  for (std::size_t k = 0; k < HockeylockBtn.size(); ++k) d->SetUnlockHockey(int(k));
  for (std::size_t k = 0; k < PucklockBtn.size(); ++k) d->SetUnlockPuck(int(k));
}

bool Storemanager::valid(const Tab& tab, int i) const {
  // The shown item number is shared by both tabs; the shorter tab may not have it.
  return i >= 0 && std::size_t(i) < tab.textures.size();
}

void Storemanager::CheckHockey(int i) { check(hockey(), i); }
void Storemanager::CheckPuck(int i) { check(puck(), i); }

void Storemanager::check(Tab tab, int i) {
  if (i < 0 || std::size_t(i) >= tab.textures.size()) return;
  // The texture changes before ownership is looked at, which lets a player preview an item they
  // have yet to get.
  if (tab.material) tab.material->texture = tab.textures[std::size_t(i)];
  for (auto& b : tab.buttons)
    if (b) b->sprite = NormalBtn;
  // The button list may be shorter than the texture list, so it needs its own bounds check.
  if (std::size_t(i) < tab.buttons.size() && tab.buttons[std::size_t(i)])
    tab.buttons[std::size_t(i)]->sprite = HighlightBtn;
  tempSelectedItem = i;
  DataController* d = data();
  // An owned item becomes the chosen one at once; otherwise the choice stays as it was and the buy
  // and free objects appear. Without a data store the item counts as not owned.
  if (d && (d->*tab.owned)(i)) {
    tab.choose(i);
    setActive(tab.buy, false);
    setActive(tab.free, false);
  } else {
    setActive(tab.buy, true);
    setActive(tab.free, true);
  }
}

// Chooses and unlocks the remembered item without checking its number, so callers must test it
// with valid first.
void Storemanager::give(Tab tab) {
  DataController* d = data();
  if (!d) return;
  tab.choose(tempSelectedItem);
  (d->*tab.own)(tempSelectedItem);
  refreshLocks(tab);
  setActive(tab.buy, false);
  setActive(tab.free, false);
}

void Storemanager::buy(Tab tab) {
  DataController* d = data();
  // An item with a texture but no price entry cannot be bought.
  if (!d || !valid(tab, tempSelectedItem) || std::size_t(tempSelectedItem) >= tab.prices.size()) return;
  int price = tab.prices[std::size_t(tempSelectedItem)];
  // A balance equal to the price is enough: 100 coins buy an item priced at 100, while 99 change
  // nothing.
  if (d->coins() < price) return;
  give(tab);
  d->RemoveCoins(price);
}

void Storemanager::BuyHockey() { buy(hockey()); }
void Storemanager::BuyPuck() { buy(puck()); }

void Storemanager::GiftHockey() {
  if (valid(hockey(), tempSelectedItem)) give(hockey());
}

void Storemanager::GiftPuck() {
  if (valid(puck(), tempSelectedItem)) give(puck());
}
