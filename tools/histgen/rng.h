// Deterministic pseudo-random numbers (splitmix64): the same sequence on every platform.
#pragma once

#include <cstdint>

namespace histconv::histgen {

class Rng {
 public:
  // A sequence chosen by the seed (the seed is spread over the state first).
  explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  // The sequence that starts from this very state (make_his seeds its generator this way).
  static Rng FromState(uint64_t state) {
    Rng rng(0);
    rng.state_ = state;
    return rng;
  }

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }   // [0, 1)
  double Noise() { return Uniform() + Uniform() - 1.0; }                        // (-1, 1), peaked at 0
  int64_t Range(int64_t lo, int64_t hi) {                                       // [lo, hi]
    return lo + static_cast<int64_t>(Next() % static_cast<uint64_t>(hi - lo + 1));
  }

 private:
  uint64_t state_;
};

}  // namespace histconv::histgen
