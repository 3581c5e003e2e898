#pragma once
// The settings panel: music and effect volumes and the aim sensitivity, each a
// slider over the value kept in the player data store.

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

  // Shows the panel with the stored values, or hides it.
  void SettingsPanelStatus(bool t);
  void SetMusic(float v);
  void SetEffects(float v);
  void SetSensitivity(float v);

  void start() override;

 private:
  void showStored();
};
