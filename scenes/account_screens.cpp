#include "scenes/account_screens.h"

#include <algorithm>
#include <functional>
#include <string>

#include "account/SSOGameplay.h"
#include "account/SSOManager.h"
#include "engine/ui.h"
#include "scenes/ui_kit.h"

namespace scenes {
namespace {

using engine::GameObject;
namespace u = scenes::ui;

constexpr engine::Color kShade{0.0f, 0.0f, 0.0f, 0.6f};

// The profile button's caption: the player's name once the profile has set it
// (the account manager's name label), "PROFILE" until then. A long name is set
// smaller, then shortened, so it stays on the button.
class ProfileCaption : public engine::Component {
 public:
  engine::Handle<engine::Text> name;
  engine::Handle<engine::Text> caption;
  float width = 100.0f, largest = 22.0f, smallest = 15.0f;

  void lateUpdate() override {
    const engine::Text* n = name.get();
    engine::Text* c = caption.get();
    if (!n || !c || (fitted_ && n->text == from_)) return;
    fitted_ = true;
    from_ = n->text;
    const engine::FontMetrics& metrics = engine::UISystem::get(engine()).fontMetrics();
    c->text = from_.empty() ? "PROFILE" : from_;
    c->fontSize = largest;
    if (float w = c->preferredWidth(metrics); w > width) c->fontSize = std::max(smallest, largest * width / w);
    bool cut = false;
    while (c->text.size() > (cut ? 4u : 1u) && c->preferredWidth(metrics) > width) {
      if (!cut) c->text += "...";
      cut = true;
      std::size_t end = c->text.size() - 3;
      do --end;
      while (end > 0 && (static_cast<unsigned char>(c->text[end]) & 0xC0) == 0x80);  // whole characters
      c->text.erase(end, c->text.size() - 3 - end);
    }
  }

 private:
  std::string from_;
  bool fitted_ = false;
};

// A dimmed full-screen layer holding a card; hidden until opened. The layer takes
// every tap, so nothing under it starts while it shows.
GameObject& screen(GameObject& root, const std::string& name, glm::vec2 size, const std::string& title,
                   engine::Image** face) {
  auto& shade = u::image(root, name, u::fill(), "", kShade);
  auto& card = u::card(shade.gameObject(), "Card", u::at({0.5f, 0.5f}, {0, 0}, size), title);
  *face = &card;
  shade.gameObject().setActive(false);
  return shade.gameObject();
}

void closeButton(engine::Image& face, GameObject& screenObject) {
  u::button(face.gameObject(), "Close", u::at({1, 1}, {-42, -42}, {56, 56}), "icon/close", "", 0,
            [s = screenObject.handle()] { engine::setActive(s, false); });
}

engine::Text& body(engine::Image& face, const std::string& text, float y) {
  auto& l = u::label(face.gameObject(), "Body", u::at({0.5f, 1}, {0, y}, {540, 110}), text, 24, u::kInk);
  l.wrap = true;
  return l;
}

template <class C>
std::function<void()> call(const engine::Handle<C>& h, void (C::*op)()) {
  return [h, op] {
    if (auto* c = h.get()) (c->*op)();
  };
}

// The login screen both account components show.
template <class C>
void loginScreen(GameObject& root, C& c, const engine::Handle<C>& h) {
  engine::Image* face = nullptr;
  GameObject& login = screen(root, "LoginScreen", {640, 400}, "ACCOUNT", &face);
  body(*face, "Log in to keep your progress, climb the leaderboards and claim rewards.", -150);
  u::button(face->gameObject(), "Login", u::at({0.5f, 0}, {-140, 70}, {250, 84}), "button/green", "LOG IN", 30,
            call(h, &C::LoginToTessra));
  u::button(face->gameObject(), "Guest", u::at({0.5f, 0}, {140, 70}, {250, 84}), "button/blue", "PLAY AS GUEST", 24,
            call(h, &C::PlayGuest));
  c.LoginScreen = login.handle();
}

// The claim screen both show. Later siblings draw on top: in the menu it is built
// after the profile screen it opens from.
template <class C>
void claimScreen(GameObject& root, C& c, const engine::Handle<C>& h) {
  engine::Image* face = nullptr;
  // The profile card's size: in the menu it opens over that card and covers it whole.
  GameObject& claim = screen(root, "ClaimRewards", {700, 460}, "REWARDS", &face);
  body(*face, "Your daily rewards are waiting on the rewards page.", -200);
  u::button(face->gameObject(), "ClaimNow", u::at({0.5f, 0}, {0, 70}, {300, 84}), "button/green", "CLAIM NOW", 30,
            call(h, &C::ClaimNow));
  closeButton(*face, claim);
  c.ClaimRewards = claim.handle();
}

}  // namespace

SSOManager& buildMenuAccount(engine::Engine& e, GameObject& root, GameObject& bar) {
  auto& m = e.createObject("SSOManager").addComponent<SSOManager>();
  auto h = m.handle<SSOManager>();

  // Top bar: one of the two buttons shows.
  auto& login = u::button(bar, "LoginButton", u::at({1, 0.5f}, {-290, 0}, {180, 62}), "button/blue", "LOG IN", 26,
                          call(h, &SSOManager::OpenLoginScreen));
  m.LoginButton = login.gameObject().handle();
  auto& profile = u::button(bar, "ProfileButton", u::at({1, 0.5f}, {-290, 0}, {180, 62}), "button/blue", "", 0,
                            call(h, &SSOManager::OpenProfileScreen));
  // A square frame, as on the profile screen, kept inside the button's rounded end.
  auto& frame = u::image(profile.gameObject(), "Frame", u::at({0, 0.5f}, {40, 0}, {46, 46}), "", u::kNavy);
  frame.raycastTarget = false;
  auto& menuPicture = u::element(frame.gameObject(), "Image", u::fill(3)).gameObject().addComponent<engine::RawImage>();
  menuPicture.raycastTarget = false;
  auto& caption = u::label(profile.gameObject(), "Caption", u::at({0, 0.5f}, {72, 0}, {100, 50}, {0, 0.5f}),
                           "PROFILE", 22, engine::Color(1), engine::HorizontalAlign::Left);
  caption.raycastTarget = false;
  caption.wrap = false;
  auto& fit = profile.gameObject().addComponent<ProfileCaption>();
  fit.caption = caption.handle<engine::Text>();
  profile.gameObject().setActive(false);

  loginScreen(root, m, h);

  engine::Image* face = nullptr;
  GameObject& profileScreen = screen(root, "ProfileScreen", {700, 460}, "PROFILE", &face);
  auto& picture = u::image(face->gameObject(), "Picture", u::at({0, 1}, {130, -200}, {170, 170}), "", u::kNavy);
  auto& pictureRaw = u::element(picture.gameObject(), "Image", u::fill(5)).gameObject().addComponent<engine::RawImage>();
  pictureRaw.raycastTarget = false;
  auto& name = u::label(face->gameObject(), "ProfileName", u::at({0, 1}, {250, -150}, {400, 50}, {0, 0.5f}), "", 34,
                        u::kInk, engine::HorizontalAlign::Left);
  u::button(face->gameObject(), "Rewards", u::at({0, 1}, {250, -230}, {250, 70}, {0, 0.5f}), "button/green",
            "REWARDS", 26, call(h, &SSOManager::OpenClaimReward));
  u::button(face->gameObject(), "Logout", u::at({0, 0}, {130, 60}, {220, 72}), "button/blue", "LOG OUT", 26,
            call(h, &SSOManager::Logout));
  auto& del = u::button(face->gameObject(), "Deletebutton", u::at({1, 0}, {-150, 60}, {260, 72}), "button/red",
                        "DELETE ACCOUNT", 22, call(h, &SSOManager::OpenDeletePopup));
  closeButton(*face, profileScreen);
  m.ProfileScreen = profileScreen.handle();
  m.ProfileScreenImage = pictureRaw.handle<engine::RawImage>();
  m.ProfileName = name.handle<engine::Text>();
  fit.name = m.ProfileName;
  m.Deletebutton = del.gameObject().handle();
  m.ProfileButton = profile.gameObject().handle();
  m.ProfileMenu = menuPicture.handle<engine::RawImage>();
  // Until a picture is loaded, the raw images show nothing over the dark frame.
  pictureRaw.color.a = 0;
  menuPicture.color.a = 0;

  claimScreen(root, m, h);

  // The profile card's size: it opens over that card and covers it whole.
  GameObject& popup = screen(root, "DeletePopup", {700, 460}, "DELETE ACCOUNT", &face);
  body(*face,
       "Your account and the progress kept with it will be deleted from our servers. "
       "This cannot be undone.",
       -200);
  u::button(face->gameObject(), "Delete", u::at({0.5f, 0}, {-140, 70}, {250, 84}), "button/red", "DELETE", 30,
            [h, p = popup.handle()] {
              if (auto* c = h.get()) c->DeleteTessraAccount();
              engine::setActive(p, false);
            });
  u::button(face->gameObject(), "Cancel", u::at({0.5f, 0}, {140, 70}, {250, 84}), "button/blue", "CANCEL", 30,
            [p = popup.handle()] { engine::setActive(p, false); });
  m.DeletePopup = popup.handle();
  return m;
}

SSOGameplay& buildLevelAccount(engine::Engine& e, GameObject& root, GameObject& hud) {
  auto& g = e.createObject("SSOGameplay").addComponent<SSOGameplay>();
  auto h = g.handle<SSOGameplay>();
  loginScreen(root, g, h);
  claimScreen(root, g, h);
  auto& rewards = u::button(hud, "Rewards", u::at({1, 1}, {-400, -52}, {72, 72}), "ui/circle", "", 0,
                            call(h, &SSOGameplay::OpenClaimReward));
  u::image(rewards.gameObject(), "Icon", u::fill(12), "icon/star").raycastTarget = false;
  return g;
}

}  // namespace scenes
