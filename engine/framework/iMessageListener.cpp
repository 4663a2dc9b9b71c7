#include "engine/framework/iMessageListener.h"

namespace KX2 {

iMessageListener::~iMessageListener() = default;

}  // namespace KX2
