#pragma once
// The settings panel: music and effect volumes and the aim sensitivity, each a
// slider over the value kept in the player data store; and the render scale, a
// button that steps through its choices.

#include "engine/engine.h"
#include "engine/scene_event.h"
#include "engine/ui.h"

// A horizontal slider: drag along the track (or tap it) to set the value; the
// fill shows it and the label prints it. Values snap to `step` when step > 0.
class SettingSlider : public engine::Component {
 public:
  engine::Handle<engine::RectTransform> track;  // the pointer's area; empty: this object's
  engine::Handle<engine::RectTransform> fill;   // anchored at the left, stretched to the value
  engine::Handle<engine::Text> label;
  float minValue = 0.0f;
  float maxValue = 1.0f;
  float step = 0.0f;
  bool percent = true;  // label as "70%", else as "1.25x"
  engine::SceneEvent<float> onValueChanged;

  float value() const { return value_; }
  // Sets the value without raising onValueChanged (the store's value shown).
  void setValueWithoutNotify(float v);
  void setValue(float v);

  void update() override;

 private:
  void refresh();
  float value_ = 0.0f;
  bool dragging_ = false;
};

class SettingsPanel : public engine::Component {
 public:
  engine::Handle<engine::GameObject> Panel;
  engine::Handle<SettingSlider> MusicSlider;
  engine::Handle<SettingSlider> EffectsSlider;
  engine::Handle<SettingSlider> SensitivitySlider;
  engine::Handle<engine::Text> RenderScaleLabel;

  // The preference the render scale is kept under (0: automatic).
  static constexpr const char* kRenderScaleKey = "renderScale";
  // The choices in the order the button steps through them.
  static constexpr float kRenderScales[] = {1.0f, 0.85f, 0.7f, 0.5f, 0.0f};

  // Shows the panel with the stored values, or hides it.
  void SettingsPanelStatus(bool t);
  void SetMusic(float v);
  void SetEffects(float v);
  void SetSensitivity(float v);
  // The next render scale choice: used from now on and kept.
  void NextRenderScale();

  void start() override;

 private:
  void showStored();
  void showRenderScale();
};
