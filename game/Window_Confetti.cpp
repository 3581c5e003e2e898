#include "game/Window_Confetti.h"

#include "engine/ui.h"

namespace {
glm::vec2 rectSize(engine::GameObject& o) {
  auto* rt = o.getComponent<engine::RectTransform>();
  if (!rt) return {0.0f, 0.0f};
  // A panel that wakes on being shown has never been laid out (hidden
  // elements are skipped), and a stretched rectangle's size comes from its
  // parents; without this the piece would start below its floor.
  if (!rt->laidOut()) engine::UISystem::get(o.engine()).layout();
  return rt->laidOut() ? rt->rect().size() : rt->sizeDelta;
}
}  // namespace

void Window_Confetti::awake() {
  confettiList.clear();
  confettiList.reserve(8);
  spawn();
}

void Window_Confetti::spawn() {
  if (!pfConfetti) return;
  auto& rnd = engine().random();
  glm::vec2 size = rectSize(gameObject());
  float x = rnd.range(-size.x / 2, size.x / 2);
  glm::vec4 colour = colorArray.empty()
                         ? glm::vec4(1.0f)
                         : colorArray[std::size_t(rnd.range(0, int(colorArray.size())))];

  engine::GameObject& piece = engine().instantiate(*pfConfetti, &gameObject());
  piece.setActive(true);  // the template itself stays hidden
  Confetti c;
  c.transform = engine::transformHandle(piece);
  c.anchoredPosition = {x, size.y / 2};
  c.minimumY = -size.y / 2;
  if (auto* rt = piece.getComponent<engine::RectTransform>()) {
    c.rectTransform = rt->handle<engine::RectTransform>();
    rt->anchoredPosition = c.anchoredPosition;
    rt->sizeDelta *= rnd.range(0.8f, 1.2f);
  }
  c.euler = {0.0f, 0.0f, rnd.range(0.0f, 360.0f)};
  c.eulerSpeed = rnd.range(100.0f, 200.0f);
  if (rnd.value() < 0.5f) c.eulerSpeed = -c.eulerSpeed;
  c.moveAmount = {0.0f, rnd.range(-150.0f, -50.0f)};
  if (auto* img = piece.getComponent<engine::Image>()) img->color = colour;
  piece.transform().setLocalEulerAngles(c.euler);
  confettiList.push_back(c);
}

void Window_Confetti::update() {
  float dt = engine::Time::deltaTime();
  // Backwards, so a piece can be dropped in place without copying the list.
  for (std::size_t i = confettiList.size(); i-- > 0;) {
    Confetti& c = confettiList[i];
    c.anchoredPosition += c.moveAmount * dt;
    if (auto* rt = c.rectTransform.get()) rt->anchoredPosition = c.anchoredPosition;
    c.euler.z += c.eulerSpeed * dt;
    if (auto* t = c.transform.get()) t->setLocalEulerAngles(c.euler);
    if (c.anchoredPosition.y < c.minimumY) {
      if (auto* t = c.transform.get()) engine().destroy(t->gameObject());
      confettiList.erase(confettiList.begin() + std::ptrdiff_t(i));
    }
  }
  spawnTimer -= dt;
  if (spawnTimer <= 0) {
    spawnTimer += SPAWN_TIMER_MAX;
    // The draw is kept; the one piece spawned on waking is the only one.
    (void)engine().random().range(1, 4);
  }
}
