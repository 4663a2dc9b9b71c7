#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

namespace KX2 {

class Graphics;

// Anything a graphics context can draw into: the back buffer or image data
// that is drawn into. Its size is in pixels; the offset is where the game's
// origin lies inside it (letterbox bars), so the context culls against
// (-offset, size).
class iRenderTarget {
public:
    virtual ~iRenderTarget() = default;
    // Prepares the target for drawing.
    virtual void Begin() = 0;
    // Finishes drawing and keeps the result.
    virtual void End() = 0;
    virtual void ReleaseResources() = 0;
    virtual void Restore() {}
    virtual bool IsValid() { return true; }
    // A new context that draws into this target.
    virtual boost::shared_ptr<Graphics> CreateGraphics() = 0;

    virtual int32_t GetTargetWidth() const = 0;
    virtual int32_t GetTargetHeight() const = 0;
    virtual int32_t GetTargetOffsetX() const { return 0; }
    virtual int32_t GetTargetOffsetY() const { return 0; }
};

}  // namespace KX2
