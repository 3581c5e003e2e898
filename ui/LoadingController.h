#pragma once
// The level scenes' loading screen.

#include "engine/engine.h"
#include "engine/single_instance.h"
#include "engine/ui.h"

class LoadingController : public engine::SingleInstance<LoadingController> {
 public:
  engine::Handle<engine::GameObject> LoadingPanel;  // carries a canvas group
  engine::Handle<engine::Text> m_TextLoading;

  static inline engine::Handle<LoadingController>& instance = slot;

  // Shows the loading screen now, then loads build index i behind it.
  void LoadScene(int i);

 private:
  engine::Sequence Loading(int i);
  engine::SequenceHandle loading_;
};
