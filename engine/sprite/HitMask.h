#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "engine/math/Point.h"

namespace KX2 {

class ImageFrame;
class LuaVar;
class Mask;
class PropertyNode;

// A pixel-exact hit test for an interactive sprite: a point inside the
// sprite's quad still misses when it falls on a transparent pixel of the
// picture. The mask is a mask resource, or one made from the picture's alpha
// the first time a test needs it; the class that mixes this in names the
// frame the mask covers.
class iHitMask {
public:
    enum eHitMaskResult : int32_t {
        HITMASK_ON = 0,
        HITMASK_OFF = 1,
        HITMASK_NONE = 2,
    };

    iHitMask() = default;
    iHitMask(const iHitMask&) = delete;
    iHitMask& operator=(const iHitMask&) = delete;

    // "hitmask" (a mask resource of "section") and "hitmaskthreshold".
    virtual void SetProperties(PropertyNode* node);
    // "hitmask" (a boxed mask, or a name in "section") and
    // "hitmaskthreshold".
    virtual void Setup(const LuaVar& desc);
    virtual ~iHitMask();
    virtual void Reset();
    // Only the threshold: a mask resource is named by the data, not saved.
    virtual void Save(LuaVar& desc);
    // A point in the node's local coordinates.
    virtual int32_t CheckHitMask(const Point_t<float>& point);
    virtual bool IsOnHitMask(const Point_t<float>& point);
    virtual boost::shared_ptr<ImageFrame> GetHitMaskFrame() = 0;

    const boost::shared_ptr<Mask>& GetHitMask() const { return m_HitMask; }
    void SetHitMask(const boost::shared_ptr<Mask>& mask) { m_HitMask = mask; }
    float GetHitMaskThreshold() const { return m_HitMaskThreshold; }
    void SetHitMaskThreshold(float threshold) { m_HitMaskThreshold = threshold; }

protected:
    // A bit mask ready for the test, made or converted on first use; null
    // when there is nothing to test against.
    Mask* PrepareBitMask();

    boost::shared_ptr<Mask> m_HitMask;
    // Negative: no threshold, so no mask is made from the picture.
    float m_HitMaskThreshold = -1.0f;
};

}  // namespace KX2
