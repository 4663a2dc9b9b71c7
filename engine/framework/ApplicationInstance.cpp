#include "engine/framework/Application.h"

namespace KX2 {

bool Application::IsInstanceRunningOnSystem() { return false; }

}  // namespace KX2
