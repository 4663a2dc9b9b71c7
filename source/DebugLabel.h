#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "engine/core/KXVector.h"
#include "engine/core/SmartPtr.h"
#include "engine/framework/iMessageListener.h"
#include "engine/sprite/Label.h"
#include "engine/sprite/Sprite.h"

namespace KX2 {

// A developer overlay: timed text lines stacked on a backdrop that fits
// them. Control+D shows or hides it over the current scene. Made hidden and
// unlinked at start-up, so it costs nothing until somebody asks for it.
class DebugLabel : public Sprite, public iMessageListener {
public:
    struct DebugLabelInfo {
        // Below 1: shown until removed some other way.
        int32_t m_Time = 0;
        SmartPtr<Label> m_Label;
    };

    static void CreateInstance();
    static SmartPtr<DebugLabel> GetInstance();
    static void ReleaseInstance();

    DebugLabel();
    ~DebugLabel() override;

    void Update(int elapsedMs) override;
    void OnMessage(const Message& message) override;

    float GetPadding() const { return m_Padding; }

protected:
    KXVector<boost::shared_ptr<DebugLabelInfo>> m_Lines;
    float m_Padding = 15.0f;
};

}  // namespace KX2
