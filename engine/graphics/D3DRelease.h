#pragma once

namespace KX2 {

// Gives up a reference on a Direct3D object, if held, and forgets it.
template <class Object>
void ReleaseD3D(Object*& object) {
    if (object) object->Release();
    object = nullptr;
}

}  // namespace KX2
