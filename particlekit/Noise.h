#pragma once
// One-dimensional gradient noise, integrated over an interval: particle
// turbulence moves by the noise accumulated over a step, not by a sample.

namespace EmberParticles {

// Gradient at an integer lattice point (fills the tables on first use).
float NoiseGradient(int k);
// Integral of the noise between x0 and x1; symmetric in its arguments.
float NoiseIntegral(float x0, float x1);

}  // namespace EmberParticles
