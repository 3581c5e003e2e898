/*
 * Lays out a full-screen panel in which one Example component is driven by buttons and text fields
 * and reports through labels and a scrolling list. The component is created before the widgets, so
 * that button callbacks can hold its handle, and the finished widgets are then stored in its
 * fields. Control goes from a button through call() to an Example method; the JSON event button
 * instead goes to a second component that shares the form's fields. The whole screen is switched
 * off as the last step.
 */
#include "scenes/sample_screen.h"

#include <functional>
#include <string>

#include "account/Example.h"
#include "engine/ui.h"
#include "scenes/ui_kit.h"

namespace scenes {
namespace {

using engine::GameObject;
namespace u = scenes::ui;

// The InputField sits on the background image, with two children inside it: one for typed text,
// one for the hint. Both labels cover the box, so they stop taking raycasts and taps reach the
// image that carries the field. The field gets a Text handle for the typed text but an object
// handle for the placeholder.
engine::InputField& inputField(GameObject& parent, const std::string& name, const u::Place& place,
                               const std::string& hint) {
  auto& back = u::image(parent, name, place, "", {1, 1, 1, 1});
  auto& field = back.gameObject().addComponent<engine::InputField>();
  auto& text = u::label(back.gameObject(), "Text", u::fill(8), "", 22, u::kInk, engine::HorizontalAlign::Left);
  text.verticalAlign = engine::VerticalAlign::Middle;
  text.raycastTarget = false;
  auto& placeholder = u::label(back.gameObject(), "Placeholder", u::fill(8), hint, 22, {0.45f, 0.5f, 0.6f, 1},
                               engine::HorizontalAlign::Left);
  placeholder.verticalAlign = engine::VerticalAlign::Middle;
  placeholder.raycastTarget = false;
  field.textComponent = text.handle<engine::Text>();
  field.placeholder = placeholder.gameObject().handle();
  return field;
}

// Binds a method to a component through its handle, so a press after the component is gone does
// nothing. The method pointer itself is not tested and must not be null.
std::function<void()> call(const engine::Handle<Example>& h, void (Example::*op)()) {
  return [h, op] {
    if (auto* c = h.get()) (c->*op)();
  };
}

}  // namespace

GameObject& buildSampleScreen(GameObject& root) {
  auto& shade = u::image(root, "SampleScreen", u::fill(), "", {0.02f, 0.04f, 0.1f, 0.92f});
  GameObject& screen = shade.gameObject();
  auto& ex = screen.addComponent<Example>();
  auto h = ex.handle<Example>();
  u::label(screen, "Title", u::at({0.5f, 1}, {0, -36}, {800, 50}), "BACKEND SAMPLE", 36, u::kGold);
  // Close only deactivates the screen, so the same objects and the same Example are there at the
  // next opening.
  u::button(screen, "Close", u::at({1, 1}, {-44, -40}, {56, 56}), "icon/close", "", 0,
            [s = screen.handle()] { engine::setActive(s, false); });

  // Left: the player and the custom event forms.
  auto& profile = u::element(screen, "LoginProfilePanel", u::at({0, 1}, {30, -90}, {400, 110}, {0, 1}));
  auto& frame = u::image(profile.gameObject(), "Frame", u::at({0, 0.5f}, {55, 0}, {100, 100}), "", u::kNavy);
  auto& picture = u::element(frame.gameObject(), "Image", u::fill(4)).gameObject().addComponent<engine::RawImage>();
  // With no picture set yet the RawImage would show as a plain block, so it stays fully
  // transparent until something raises its alpha.
  picture.color.a = 0;
  auto& name = u::label(profile.gameObject(), "UserName", u::at({0, 0.5f}, {125, 0}, {270, 44}, {0, 0.5f}), "", 28,
                        engine::Color(1), engine::HorizontalAlign::Left);
  profile.gameObject().setActive(false);
  // Both fields point to one object, so switching either panel switches the other, and the last
  // call decides what shows.
  ex._loginProfilePanel = profile.gameObject().handle();
  ex._userProfilePanel = profile.gameObject().handle();
  ex._profileImage = picture.handle<engine::RawImage>();
  ex._usernameTxt = name.handle<engine::Text>();

  // Makes a hidden strip hung from the top left corner and returns its object's handle. Here y is
  // the top edge: at -210 with a height of 44 the first ends at -254, which leaves 6 before the
  // second at -260.
  auto banner = [&](const char* n, float y, const char* text, engine::Color c) {
    auto& b = u::image(screen, n, u::at({0, 1}, {30, y}, {400, 44}, {0, 1}), "", c);
    u::label(b.gameObject(), "Text", u::fill(4), text, 20).raycastTarget = false;
    b.gameObject().setActive(false);
    return b.gameObject().handle();
  };
  ex._userHighScorePanel = banner("HighScorePanel", -210, "New highest XP!", {0.2f, 0.6f, 0.25f, 1});
  ex._guestUserFlowPanel =
      banner("GuestPanel", -260, "Playing as a guest: log in to keep your XP", {0.7f, 0.45f, 0.1f, 1});

  auto& form = u::image(screen, "CustomEvent", u::at({0, 0}, {30, 30}, {400, 330}, {0, 0}), "", {1, 1, 1, 0.08f});
  u::label(form.gameObject(), "Caption", u::at({0.5f, 1}, {0, -22}, {380, 30}), "CUSTOM EVENT", 22, u::kGold);
  auto& evName = inputField(form.gameObject(), "Name", u::at({0.5f, 1}, {0, -64}, {370, 44}), "event name");
  auto& evValue = inputField(form.gameObject(), "Value", u::at({0.5f, 1}, {0, -114}, {370, 44}), "value");
  auto& evAttr = inputField(form.gameObject(), "Attributes", u::at({0.5f, 1}, {0, -164}, {370, 44}), "attributes (JSON)");
  auto& response = u::label(form.gameObject(), "Response", u::at({0.5f, 0}, {0, 90}, {370, 30}), "", 20);
  ex._customEventNameInputField = evName.handle<engine::InputField>();
  ex._customEventNameValue = evValue.handle<engine::InputField>();
  ex._customEventLoggingResponse = response.handle<engine::Text>();
  auto& send = u::button(form.gameObject(), "Send", u::at({0.5f, 0}, {-95, 40}, {175, 56}), "button/green", "SEND", 22,
                         call(h, &Example::LogCustomEvent));
  // Has no callback of its own: the button is handed to CustomEventsWithAttrData as submitButton,
  // and that component has to attach the reaction.
  auto& withAttr = u::button(form.gameObject(), "SendWithAttributes", u::at({0.5f, 0}, {95, 40}, {175, 56}),
                             "button/blue", "WITH JSON", 22, nullptr);
  // Shares the name field, the value field and the response label with Example, so text typed once
  // serves both send buttons and both report in the same place.
  auto& attrForm = form.gameObject().addComponent<CustomEventsWithAttrData>();
  attrForm._customEventLoggingResponse = response.handle<engine::Text>();
  attrForm.customEventNameInputField = evName.handle<engine::InputField>();
  attrForm.customEventNameValue = evValue.handle<engine::InputField>();
  attrForm.attributeDataInputField = evAttr.handle<engine::InputField>();
  attrForm.submitButton = withAttr.handle<engine::Button>();
  ex._setCustomEventBtn = send.handle<engine::Button>();

  // Middle: the operations, two columns.
  struct Op {
    const char* name;
    const char* caption;
    void (Example::*op)();
    // The Example field that receives the button's handle, or null where Example is given none.
    engine::Handle<engine::Button>* field;
  } ops[] = {
      {"Login", "LOG IN", &Example::Login, &ex._logInBtn},
      {"Logout", "LOG OUT", &Example::LogOut, nullptr},
      {"Xp10", "+10 XP", &Example::SetXP, &ex._set10XpLogBtn},
      {"HighXp", "HIGHEST XP + 1", &Example::SetHighXP, &ex._setHighXpLogBtn},
      {"InGameBoard", "IN-GAME BOARD", &Example::SetInGameLeaderboard, &ex._setInGameLBLogBtn},
      {"Rank", "MY RANK", &Example::GetUserLeaderboardRank, nullptr},
      {"UserInfo", "USER INFO", &Example::GetUserinformation, nullptr},
      {"EventJson", "EVENT WITH JSON", &Example::LogCustomEventWithJson, nullptr},
      {"ClaimedList", "CLAIMED REWARDS", &Example::GetClaimedRewardList, &ex._enableRewardPanelBtn},
      {"ClaimAll", "CLAIM ALL", &Example::ClaimAllDailyReward, nullptr},
      {"RewardStatus", "REWARD STATUS", &Example::GetClaimedRewardStatus, nullptr},
      {"ClaimPortal", "CLAIM PORTAL", &Example::OpenClaimPortal, nullptr},
      {"Delete", "DELETE ACCOUNT", &Example::DeleteAccountRequest, nullptr},
      {"ClearList", "CLEAR LIST", &Example::ClearScrollRect, nullptr},
  };
  // Between the form (to x = 430) and the results (from x = 870 at 16:9), clear of both.
  auto& grid = u::element(screen, "Operations", u::at({0.5f, 1}, {10, -90}, {412, 560}, {0.5f, 1}));
  // Even entries go left and odd ones right, with a new row every two. Entry 5, "Rank", gives x =
  // 106 and, as 5 / 2 is 2, y = -32 - 152 = -184. The 14 entries end at y = -488; an eighth row
  // would land at -564, past the grid's height of 560.
  for (int i = 0; i < int(std::size(ops)); ++i) {
    const Op& o = ops[i];
    glm::vec2 at{i % 2 == 0 ? -106.0f : 106.0f, -32.0f - 76.0f * float(i / 2)};
    // The name is compared as a std::string because two plain char pointers would compare
    // addresses, not text.
    auto& b = u::button(grid.gameObject(), o.name, u::at({0.5f, 1}, at, {200, 62}),
                        o.name == std::string("Delete") ? "button/red" : "button/blue", o.caption, 18, call(h, o.op));
    if (o.field) *o.field = b.handle<engine::Button>();
  }
  // Must follow the loop and the form, which fill these handles; each is dereferenced without a
  // test. Taking one of these entries out of the table means taking it out here too.
  for (auto* hidden : {&ex._setHighXpLogBtn, &ex._setInGameLBLogBtn, &ex._setCustomEventBtn, &ex._enableRewardPanelBtn})
    (*hidden)->gameObject().setActive(false);
  auto& claim = u::button(screen, "ClaimReward", u::at({0.5f, 0}, {10, 40}, {300, 64}), "button/green",
                          "CLAIM REWARD", 24, call(h, &Example::OpenClaimPortal));
  claim.gameObject().setActive(false);
  ex._claimRewardBtn = claim.handle<engine::Button>();

  // Right: the results, a scrolling list of lines.
  auto& view = u::image(screen, "Results", u::at({1, 0}, {-30, 30}, {380, 600}, {1, 0}), "", {0, 0, 0, 0.45f});
  view.gameObject().addComponent<engine::Mask>();
  auto& scroll = view.gameObject().addComponent<engine::ScrollRect>();
  // Anchored to the view's top edge at full width with a pivot at the top, so added height extends
  // downwards. It starts with no height.
  auto& content = u::element(view.gameObject(), "Content", {{0, 1}, {1, 1}, {0, 0}, {0, 0}, {0.5f, 1}});
  scroll.content = content.handle<engine::RectTransform>();
  // The pattern for a result line: full parent width less 16, and 30 high. It hangs from the
  // screen, not from Content, so it is not itself one of the listed lines.
  auto& line = u::label(screen, "Line", {{0, 1}, {1, 1}, {0, 0}, {-16, 30}, {0.5f, 1}}, "", 20,
                        {0.85f, 0.9f, 1, 1}, engine::HorizontalAlign::Left);
  line.raycastTarget = false;
  line.gameObject().setActive(false);
  ex.textPrefab = line.handle<engine::Text>();
  ex._scrollViewRect = scroll.handle<engine::ScrollRect>();

  // Only the root is switched here. Banners and buttons hidden above keep their own inactive
  // state, so they stay hidden when the screen opens.
  screen.setActive(false);
  return screen;
}

}  // namespace scenes
