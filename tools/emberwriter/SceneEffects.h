#pragma once
// The effects of the bundled holiday scene: snow falling past the windows and
// sparks rising from the fire.
#include "tools/emberwriter/EmberWriter.h"

namespace EmberTools {

// Emitters "snow" and "sparks"; both run for as long as they are played.
EmberFile SceneEffects();

}  // namespace EmberTools
