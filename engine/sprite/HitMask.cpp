/*
 * Reads a hit mask and a threshold from a property node or a Lua description, and then tests
 * points against that mask. Save writes back only a threshold that is zero or more. PrepareBitMask
 * runs on each test and gets a bit mask lazily: it builds one from the frame given by the
 * subclass's GetHitMaskFrame, or converts an alpha-mask resource once a threshold exists.
 * CheckHitMask uses that mask and reports on, off, or none when there is nothing to test against.
 */
#include "engine/sprite/HitMask.h"

#include <string>

#include "engine/core/Assert.h"
#include "engine/graphics/ImageFrame.h"
#include "engine/graphics/Mask.h"
#include "engine/io/PropertyNode.h"
#include "engine/script/LuaBoxing.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"
#include "engine/sprite/AppLookups.h"

namespace KX2 {

namespace {

const char* const PROP_HITMASK = "hitmask";
const char* const PROP_HITMASKTHRESHOLD = "hitmaskthreshold";
const char* const PROP_SECTION = "section";

}  // namespace

iHitMask::~iHitMask() = default;

void iHitMask::SetProperties(PropertyNode* node) {
    if (node == nullptr) return;
    if (node->HasProperty(PROP_HITMASK)) {
        // The assert flags a mask without a section during development, and the check below still
        // skips the lookup in builds where asserts do nothing.
        KX2_ASSERT(node->HasProperty(PROP_SECTION), "");
        if (node->HasProperty(PROP_SECTION)) {
            m_HitMask = LookUpMask(node->GetString(PROP_HITMASK), node->GetString(PROP_SECTION));
        }
    }
    if (node->HasProperty(PROP_HITMASKTHRESHOLD)) {
        m_HitMaskThreshold = node->GetPropertyPtr(PROP_HITMASKTHRESHOLD)->AsFloat();
    }
}

void iHitMask::Setup(const LuaVar& desc) {
    if (!desc.IsTable()) return;
    const LuaVar mask = desc.QueryVar("hitmask|hitMask");
    void* pointer = nullptr;
    // A boxed C++ mask object wins over a name. A string name is looked up only when the
    // description also has a "section" string; otherwise the current mask stays.
    if (mask.GetCppPointer(pointer)) {
        boost::shared_ptr<Mask> boxed;
        ReadBoxedObject(mask, boxed);
        m_HitMask = boxed;
    } else if (mask.IsString()) {
        std::string section;
        if (desc.QueryVar("section").TryGet(section)) m_HitMask = LookUpMask(static_cast<std::string>(mask), section);
    }
    const LuaVar threshold = desc.QueryVar("hitmaskthreshold|hitmaskThreshold|hitMaskThreshold");
    // Non-number values leave the threshold unchanged.
    if (threshold.IsNumber()) m_HitMaskThreshold = static_cast<float>(static_cast<double>(threshold));
}

void iHitMask::Reset() {
    m_HitMask.reset();
    // -1 returns to the "no threshold" state, so no mask will be built from the picture until a
    // threshold is set again.
    m_HitMaskThreshold = -1.0f;
}

void iHitMask::Save(LuaVar& desc) {
    // A negative threshold is not written, so loading the saved description keeps the default of
    // -1.
    if (m_HitMaskThreshold >= 0.0f) desc["hitMaskThreshold"] = m_HitMaskThreshold;
}

Mask* iHitMask::PrepareBitMask() {
    if (!m_HitMask) {
        // With neither a mask nor a threshold there is nothing to test, so the result is null and
        // CheckHitMask answers HITMASK_NONE.
        if (m_HitMaskThreshold < 0.0f) return nullptr;
        const boost::shared_ptr<ImageFrame> frame = GetHitMaskFrame();
        if (!frame) return nullptr;
        // Made once: a later change of the picture does not remake it.
        m_HitMask.reset(new Mask(frame, MASK_BITMASK, m_HitMaskThreshold));
        return m_HitMask.get();
    }
    // An alpha mask needs a threshold to become a bit mask; without one it cannot be tested and
    // null is returned.
    if (m_HitMask->GetType() == MASK_ALPHAMASK) {
        if (m_HitMaskThreshold < 0.0f) return nullptr;
        // Converts the shared resource itself, for every user, once.
        m_HitMask->SetBitmaskThreshold(m_HitMaskThreshold);
        m_HitMask->ToBitMask();
    }
    // Any type other than a bit mask, after the conversion above, gives null.
    return m_HitMask->GetType() == MASK_BITMASK ? m_HitMask.get() : nullptr;
}

int32_t iHitMask::CheckHitMask(const Point_t<float>& point) {
    if (m_HitMask) {
        // A mask that differs in size from the frame would read the wrong pixels, so both sizes
        // are checked whenever a frame exists.
        KX2_ASSERT(GetHitMaskFrame() == 0 || m_HitMask->GetWidth() == GetHitMaskFrame()->GetWidth(), "");
        KX2_ASSERT(GetHitMaskFrame() == 0 || m_HitMask->GetHeight() == GetHitMaskFrame()->GetHeight(), "");
    }
    const Mask* mask = PrepareBitMask();
    // HITMASK_NONE means no test was possible, which callers can tell apart from a miss
    // (HITMASK_OFF).
    if (mask == nullptr || mask->GetMaskData() == nullptr) return HITMASK_NONE;
    // Truncated toward zero: -0.5 still reads column 0. Compared as floats
    // first, so no point is too far out to convert.
    const bool inside = point.x > -1.0f && point.y > -1.0f && point.x < static_cast<float>(mask->GetWidth()) &&
                        point.y < static_cast<float>(mask->GetHeight());
    if (!inside) return HITMASK_OFF;
    // For example, point (3.7, 0.2) reads the bit at column 3, row 0.
    return mask->GetBit(static_cast<int32_t>(point.x), static_cast<int32_t>(point.y)) ? HITMASK_ON : HITMASK_OFF;
}

// HITMASK_NONE counts as not on the mask.
bool iHitMask::IsOnHitMask(const Point_t<float>& point) { return CheckHitMask(point) == HITMASK_ON; }

}  // namespace KX2
