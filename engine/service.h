#pragma once
// Engine services (physics, rendering, audio, HTTP, ...) hook into the frame
// through this interface. Each hook is optional.

namespace engine {

class Service {
 public:
  virtual ~Service() = default;
  virtual void frameStart() {}             // before input: network, window events
  virtual void inputSampled() {}           // input just sampled: claim presses
  virtual void fixedStep(float /*dt*/) {}  // after the components' fixed step
  virtual void afterUpdate() {}            // after per-frame callbacks and sequences
  virtual void lateUpdate() {}             // after late per-frame callbacks
  virtual void render() {}                 // end of the frame
  virtual void sceneUnloading() {}         // before a scene's objects go
};

}  // namespace engine
