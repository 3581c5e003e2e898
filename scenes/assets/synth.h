#pragma once
// Internal synthesis kit: oscillators, a state-variable filter, envelopes, a
// small reverb and the step from float samples to a finished clip.

#include <algorithm>
#include <cmath>
#include <vector>

#include "scenes/assets/draw.h"
#include "scenes/assets/sound.h"

namespace assets::synth {

inline constexpr int kRate = 44100;
inline constexpr float kTwoPi = 6.28318530718f;
using Buffer = std::vector<float>;

inline int samplesFor(float seconds) {
  return int(std::lround(seconds * kRate));
}
inline float midiHz(float note) {
  return 440.f * std::exp2((note - 69.f) / 12.f);
}

// White noise in [-1, 1) from the shared deterministic source.
class Noise {
 public:
  explicit Noise(std::uint64_t seed) : rng_(seed) {}
  float operator()() { return rng_.uniform() * 2.f - 1.f; }
  float uniform(float a, float b) { return rng_.uniform(a, b); }
  int below(int n) { return rng_.below(n); }

 private:
  draw::Rng rng_;
};

// Phase accumulator with band-limited saw and square (polyBLEP).
class Osc {
 public:
  explicit Osc(float phase = 0) : phase_(phase) {}
  float sine(float hz) { return fastSin(advance(hz)); }
  float tri(float hz) {
    float p = advance(hz);
    return 4.f * std::abs(p - 0.5f) - 1.f;
  }
  float saw(float hz) {
    float dt = hz / kRate, p = advance(hz);
    return 2.f * p - 1.f - blep(p, dt);
  }
  float square(float hz, float width = 0.5f) {
    float dt = hz / kRate, p = advance(hz);
    float v = p < width ? 1.f : -1.f;
    float q = p + (1 - width);
    q -= std::floor(q);
    return v + blep(p, dt) - blep(q, dt);
  }

 private:
  float advance(float hz) {
    float p = phase_;
    phase_ += hz / kRate;
    if (phase_ >= 1.f) phase_ -= 1.f;  // frequencies stay below the sample rate
    return p;
  }
  // sin(2π·p) for p in [0, 1): odd polynomial on a quarter wave, error < 1e-5,
  // several times cheaper than std::sin in the inner loops.
  static float fastSin(float p) {
    float x = p < 0.5f ? p : p - 1.f;  // [-0.5, 0.5)
    if (x > 0.25f)
      x = 0.5f - x;  // fold onto [-0.25, 0.25]
    else if (x < -0.25f)
      x = -0.5f - x;
    float t = kTwoPi * x, t2 = t * t;
    return t *
           (1.f + t2 * (-1.f / 6 + t2 * (1.f / 120 + t2 * (-1.f / 5040 + t2 * (1.f / 362880)))));
  }
  static float blep(float t, float dt) {
    if (t < dt) {
      t /= dt;
      return t + t - t * t - 1.f;
    }
    if (t > 1.f - dt) {
      t = (t - 1.f) / dt;
      return t * t + t + t + 1.f;
    }
    return 0.f;
  }
  float phase_;
};

// Topology-preserving state-variable filter: stays stable while the cutoff moves.
class Svf {
 public:
  struct Out {
    float low, band, high;
  };
  // Sets the cutoff and resonance; the tangent is the costly part, so a filter
  // whose cutoff stays put is tuned once.
  void tune(float hz, float q) {
    float g = std::tan(3.14159265f * std::min(hz, kRate * 0.45f) / kRate);
    k_ = 1.f / q;
    a1_ = 1.f / (1.f + g * (g + k_));
    a2_ = g * a1_;
    a3_ = g * a2_;
  }
  Out step(float x) {
    float v3 = x - ic2_;
    float v1 = a1_ * ic1_ + a2_ * v3;
    float v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
    ic1_ = 2 * v1 - ic1_;
    ic2_ = 2 * v2 - ic2_;
    return {v2, v1, x - k_ * v1 - v2};
  }
  Out operator()(float x, float hz, float q) {
    tune(hz, q);
    return step(x);
  }

 private:
  float k_ = 1, a1_ = 0, a2_ = 0, a3_ = 0;
  float ic1_ = 0, ic2_ = 0;
};

inline float smoothstep01(float x) {
  x = std::clamp(x, 0.f, 1.f);
  return x * x * (3 - 2 * x);
}

// Exponential decay to 1/e after `tau` seconds, with a short linear attack.
inline float decayEnv(float t, float tau, float attack = 0.001f) {
  if (t < 0) return 0;
  float a = attack > 0 ? std::min(1.f, t / attack) : 1.f;
  return a * std::exp(-t / tau);
}
// decayEnv computed step by step: one multiply a sample instead of an exp.
class Decay {
 public:
  Decay(float tau, float attack = 0.001f)
      : k_(std::exp(-1.f / (tau * kRate))), ramp_(std::max(1, int(attack * kRate))) {}
  float next() {
    float a = n_ < ramp_ ? float(n_++) / ramp_ : 1.f;
    float v = a * v_;
    v_ *= k_;
    return v;
  }

 private:
  float k_, v_ = 1.f;
  int ramp_, n_ = 0;
};

// Attack, hold at 1, then a linear release ending at `length`.
inline float arEnv(float t, float attack, float release, float length) {
  if (t < 0 || t >= length) return 0;
  float a = attack > 0 ? std::min(1.f, t / attack) : 1.f;
  float r = release > 0 ? std::min(1.f, (length - t) / release) : 1.f;
  return a * r;
}

// Schroeder reverb. With `loop` the buffer is treated as circular: the tail of
// the end feeds the start, so a loop stays seamless.
void reverb(Buffer& buf, float mix, float size = 1.f, bool loop = false);

// Makes a loop of `length` samples from a longer take: the extra samples past
// the end are faded into the start, so the seam is inaudible.
Buffer crossfadeLoop(const Buffer& take, std::size_t length);

// The last step of every clip: removes any DC offset, scales it to a common
// loudness (RMS `rms`) unless that would push the peak past `peak`, and
// converts to 16 bits. An effect fades in and out over `fadeMs` so it starts
// and ends on silence; a loop is left whole so its seam stays closed.
struct Finish {
  float peak = 0.89f;
  float rms = 0.2f;
  float fadeMs = 3.f;
  bool loop = false;
};
SoundClip finish(Buffer buf, const Finish& how = {});

}  // namespace assets::synth
