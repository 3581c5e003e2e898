/*
 * Builds a card with three sliders and a render scale button over a dimmed background, and
 * connects it to a SettingsPanel component. Values flow both ways: a control calls the component
 * through a handle, and the component holds handles to the sliders, the scale caption and the
 * panel object it shows or hides. The component is added before the controls because their
 * callbacks capture its handle.
 */
#include "scenes/settings_panel.h"

#include "scenes/ui_kit.h"

namespace scenes {

namespace u = scenes::ui;

SettingsPanel& buildSettingsPanel(engine::GameObject& canvas, engine::GameObject& host) {
  auto& settingsObj = u::image(canvas, "Settings", u::fill(), "", {0, 0, 0, 0.6f});
  // The component lives on the host, so hiding the panel object does not by itself deactivate it.
  auto& settings = host.addComponent<SettingsPanel>();
  settings.Panel = settingsObj.gameObject().handle();
  auto sph = settings.handle<SettingsPanel>();
  auto& sCard = u::card(settingsObj.gameObject(), "Card", u::at({0.5f, 0.5f}, {0, 0}, {700, 560}), "SETTINGS");
  // Builds one row of icon, caption, track and value text, and returns the slider's handle for the
  // matching field. The member pointer names the setter that receives each new value.
  auto slider = [&](const char* name, const char* caption, const char* icon, float y, float minV, float maxV, float step,
                    bool percent, void (SettingsPanel::*set)(float)) -> engine::Handle<SettingSlider> {
    auto& row = u::element(sCard.gameObject(), name, u::at({0.5f, 0.5f}, {0, y}, {600, 80}));
    u::image(row.gameObject(), "Icon", u::at({0, 0.5f}, {30, 0}, {52, 52}), icon, u::kInk);
    u::label(row.gameObject(), "Caption", u::at({0, 0.5f}, {70, 0}, {170, 50}, {0, 0.5f}), caption, 26, u::kInk,
             engine::HorizontalAlign::Left);
    auto& track = u::image(row.gameObject(), "Track", u::at({0, 0.5f}, {240, 0}, {250, 26}, {0, 0.5f}), "",
                           {0.1f, 0.14f, 0.25f, 0.25f});
    // Starts with no width, at the track's left edge and full height; the slider gets it as its
    // fill.
    auto& f = u::element(track.gameObject(), "Fill", {{0, 0}, {0, 1}, {0, 0}, {0, 0}, {0, 0.5f}});
    f.gameObject().addComponent<engine::Image>().color = {0.15f, 0.55f, 0.95f, 1};
    auto& value = u::label(row.gameObject(), "Value", u::at({1, 0.5f}, {-10, 0}, {96, 50}, {1, 0.5f}), "", 24, u::kInk,
                           engine::HorizontalAlign::Right);
    auto& s = track.gameObject().addComponent<SettingSlider>();
    s.fill = f.handle<engine::RectTransform>();
    s.label = value.handle<engine::Text>();
    s.minValue = minV;
    s.maxValue = maxV;
    s.step = step;
    s.percent = percent;
    // The handle and setter are captured by value, since this call's locals are gone when the
    // slider moves. The limits and step are set before this listener is added.
    s.onValueChanged.add([sph, set](float v) {
      if (auto* p = sph.get()) (p->*set)(v);
    });
    return s.handle<SettingSlider>();
  };
  settings.MusicSlider = slider("Music", "Music", "icon/music", 130, 0, 1, 0.05f, true, &SettingsPanel::SetMusic);
  settings.EffectsSlider = slider("Effects", "Effects", "icon/sound", 45, 0, 1, 0.05f, true, &SettingsPanel::SetEffects);
  // Aim speed is a factor, not a share, so percent is off. From 0.25 to 2 in steps of 0.05 there
  // are 35 steps, and a speed of 1 lies 15 steps up, left of the middle.
  settings.SensitivitySlider = slider("Sensitivity", "Aim speed", "icon/settings", -40, 0.25f, 2.0f, 0.05f, false,
                                      &SettingsPanel::SetSensitivity);
  // The render scale: a button stepping through the choices, its caption the current one.
  auto& scaleRow = u::element(sCard.gameObject(), "RenderScale", u::at({0.5f, 0.5f}, {0, -125}, {600, 80}));
  u::image(scaleRow.gameObject(), "Icon", u::at({0, 0.5f}, {30, 0}, {52, 52}), "icon/settings", u::kInk);
  u::label(scaleRow.gameObject(), "Caption", u::at({0, 0.5f}, {70, 0}, {170, 50}, {0, 0.5f}), "Render scale", 26, u::kInk,
           engine::HorizontalAlign::Left);
  auto& scaleButton = u::button(scaleRow.gameObject(), "Choice", u::at({0, 0.5f}, {240, 0}, {250, 56}, {0, 0.5f}),
                                "button/green", "100%", 26, [sph] {
                                  if (auto* p = sph.get()) p->NextRenderScale();
                                });
  // Takes the Text that u::button made for the caption, so the component can replace the initial
  // "100%". The button must have such a child, as the result is used untested.
  settings.RenderScaleLabel = scaleButton.gameObject().getComponentInChildren<engine::Text>(true)->handle<engine::Text>();
  u::button(sCard.gameObject(), "Done", u::at({0.5f, 0}, {0, 56}, {220, 72}), "button/green", "DONE", 30, [sph] {
    if (auto* p = sph.get()) p->SettingsPanelStatus(false);
  });
  settingsObj.gameObject().setActive(false);
  return settings;
}

}  // namespace scenes
