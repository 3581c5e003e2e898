/*
 * Turns pointer drags into setting values and carries them between the widgets and where they are
 * kept. A slider maps the pointer to a value, clamps and snaps it, redraws, and raises
 * onValueChanged only if the result differs. The panel fills its sliders from DataController
 * without that event, while the render scale is read from the engine and saved in its preferences.
 */
#include "ui/SettingsPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "game/DataController.h"

void SettingSlider::setValueWithoutNotify(float v) {
  v = std::clamp(v, minValue, maxValue);
  // Steps count from minValue, not from 0: with a range of 0.5 to 2 and a step of 0.25, 1.3 is 3.2
  // steps, rounds to 3 and gives 1.25. The second clamp matters when the range is not a whole
  // number of steps, as rounding up could then pass maxValue.
  if (step > 0) v = std::clamp(minValue + std::round((v - minValue) / step) * step, minValue, maxValue);
  value_ = v;
  refresh();
}

void SettingSlider::setValue(float v) {
  // Compared after snapping, so a drag that stays within one step raises no event.
  float before = value_;
  setValueWithoutNotify(v);
  if (value_ != before) onValueChanged.invoke(value_);
}

void SettingSlider::refresh() {
  float t = maxValue > minValue ? (value_ - minValue) / (maxValue - minValue) : 0.0f;
  if (fill) {
    fill->anchorMin = {0.0f, 0.0f};
    fill->anchorMax = {t, 1.0f};
  }
  if (label) {
    char buf[16];
    if (percent) std::snprintf(buf, sizeof buf, "%d%%", int(std::lround(value_ * 100.0f)));
    else std::snprintf(buf, sizeof buf, "%.2fx", double(value_));
    label->text = buf;
  }
}

void SettingSlider::update() {
  const engine::Input& in = engine().input();
  engine::RectTransform* area = track ? track.get() : gameObject().getComponent<engine::RectTransform>();
  if (!area || !area->laidOut()) return;
  glm::vec2 at = in.pointerPosition();
  // A drag must begin inside the track but may then leave it; the clamp below holds the value at
  // the nearer end.
  if (in.uiPointerPressed() && area->containsScreenPoint(at)) dragging_ = true;
  // The release frame still counts as dragging, so the last pointer position is applied before the
  // drag ends.
  if (!in.uiPointerHeld() && !in.uiPointerReleased()) dragging_ = false;
  if (!dragging_) return;
  glm::vec2 local = area->screenToLocalPoint(at);
  const engine::Rect& r = area->rect();
  float t = r.width() > 0 ? std::clamp((local.x - r.min.x) / r.width(), 0.0f, 1.0f) : 0.0f;
  setValue(minValue + t * (maxValue - minValue));
  if (in.uiPointerReleased()) dragging_ = false;
}

void SettingsPanel::start() { showStored(); }

void SettingsPanel::showStored() {
  DataController* data = DataController::instance();
  if (!data) return;
  if (MusicSlider) MusicSlider->setValueWithoutNotify(data->musicVolume());
  if (EffectsSlider) EffectsSlider->setValueWithoutNotify(data->sfxVolume());
  if (SensitivitySlider) SensitivitySlider->setValueWithoutNotify(data->Sensitivity());
  showRenderScale();
}

void SettingsPanel::showRenderScale() {
  if (!RenderScaleLabel) return;
  float v = engine().renderScale;
  char buf[16];
  if (v <= 0.0f) std::snprintf(buf, sizeof buf, "Auto");
  else std::snprintf(buf, sizeof buf, "%d%%", int(std::lround(v * 100.0f)));
  RenderScaleLabel->text = buf;
}

void SettingsPanel::NextRenderScale() {
  float now = engine().renderScale;
  // The choice after the one nearest the current scale.
  std::size_t nearest = 0;
  // For a current scale of 0.8 the nearest choice is 0.85, so the next is 0.7; from the last
  // entry, 0, the modulo wraps round to 1.
  for (std::size_t i = 1; i < std::size(kRenderScales); ++i)
    if (std::abs(kRenderScales[i] - now) < std::abs(kRenderScales[nearest] - now)) nearest = i;
  float next = kRenderScales[(nearest + 1) % std::size(kRenderScales)];
  engine().renderScale = next;
  engine().prefs().setFloat(kRenderScaleKey, next);
  showRenderScale();
}

void SettingsPanel::SettingsPanelStatus(bool t) {
  if (t) showStored();
  if (Panel) Panel->setActive(t);
}

void SettingsPanel::SetMusic(float v) {
  if (auto* data = DataController::instance()) data->setMusicVolume(v);
}

void SettingsPanel::SetEffects(float v) {
  if (auto* data = DataController::instance()) data->setSfxVolume(v);
}

void SettingsPanel::SetSensitivity(float v) {
  if (auto* data = DataController::instance()) data->setSensitivity(v);
}
