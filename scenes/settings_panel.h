#pragma once
// The settings panel (music and effect volumes, aim sensitivity), built into
// any scene: the main menu, or a level's pause panel. Hidden until
// SettingsPanelStatus(true).

#include "engine/engine.h"
#include "ui/SettingsPanel.h"

namespace scenes {

// The panel goes over `canvas`; the SettingsPanel component on `host`.
SettingsPanel& buildSettingsPanel(engine::GameObject& canvas, engine::GameObject& host);

}  // namespace scenes
