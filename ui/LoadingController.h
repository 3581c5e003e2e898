#pragma once
// The level scenes' loading screen.

#include "engine/engine.h"
#include "engine/ui.h"

class LoadingController : public engine::Component {
 public:
  engine::Handle<engine::GameObject> LoadingPanel;  // carries a canvas group
  engine::Handle<engine::Text> m_TextLoading;

  static inline engine::Handle<LoadingController> instance;

  // Shows the loading screen now, then loads build index i behind it.
  void LoadScene(int i);

  void awake() override;
  void onDestroy() override;

 private:
  engine::Sequence Loading(int i);
  engine::SequenceHandle loading_;
};
