/*
 * Keeps a strip of text at the bottom of the screen in step with the preference store's unsaved
 * flag, which it polls every frame.
 */
#include "scenes/save_notice.h"

#include "scenes/ui_kit.h"

namespace scenes {

SaveNotice& SaveNotice::install(engine::Engine& e) {
  engine::Canvas& canvas = ui::canvas(e, "SaveNotice", kSortOrder);
  engine::GameObject& root = canvas.gameObject();
  e.dontDestroyOnLoad(root);
  engine::Image& strip = ui::image(root, "Strip", ui::at({0.5f, 0.0f}, {0, 22}, {420, 34}), "",
                                   engine::Color(0.0f, 0.0f, 0.0f, 0.55f));
  strip.raycastTarget = false;
  ui::label(strip.gameObject(), "Text", ui::fill(), kText, 20, engine::Color(1.0f, 0.85f, 0.6f, 1.0f))
      .raycastTarget = false;
  strip.gameObject().setActive(false);
  // The component goes on the root, which stays active; on the strip, its update() would stop with
  // the strip hidden and could not show it again.
  auto& notice = root.addComponent<SaveNotice>();
  notice.line = strip.gameObject().handle();
  return notice;
}

void SaveNotice::update() {
  bool show = engine().prefs().unsaved();
  if (line && line->activeSelf() != show) line->setActive(show);
}

}  // namespace scenes
