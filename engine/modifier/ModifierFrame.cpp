/*
 * Steps a weakly held sprite by one frame per frame time between a start and an end frame, where
 * -1 means the first or the last frame. Update sets the start frame on its first call, then reads
 * the sprite's current frame and advances it, turning or looping at the end frame and counting
 * runs down. EndModifier shows the end frame. Settings come from the factory functions, a property
 * node or a Lua table, each followed by assertion checks.
 */
#include "engine/modifier/ModifierFrame.h"

#include <utility>

#include "engine/core/StringHelpers.h"
#include "engine/io/PropertyNode.h"
#include "engine/script/LuaVar.h"
#include "engine/sprite/Sprite.h"

namespace KX2 {

namespace {

const char* const PROP_LOOPCOUNT = "loopcount";
const char* const PROP_FRAMETIME = "frametime";
const char* const PROP_FRAMEDIRECTION = "framedirection";

}  // namespace

const char* const ModifierFrame::s_DirectionNames[] = {"forward", "backward", nullptr};

ModifierFrame::~ModifierFrame() = default;

int ModifierFrame::LastFrameOf(const Sprite& sprite) { return sprite.GetFrameCount() - 1; }

void ModifierFrame::Update(int elapsedMs) {
    SmartPtr<Sprite> sprite = m_Sprite.Lock();
    if (!sprite) {
        // Nothing to step: wait for the purge instead of acting on nothing.
        SetPaused(true);
        return;
    }
    const int first = m_StartFrame < 0 ? 0 : m_StartFrame;
    if (m_FrameTime <= 0) {
        // No frame time to step by: the start frame stays, and the end
        // effect must not replace it.
        sprite->SetFrame(first);
        Modifier::EndModifier();
        return;
    }
    if (m_FirstUpdate) {
        sprite->SetFrame(first);
        m_FirstUpdate = false;
    }
    const int last = LastFrameOf(*sprite);
    const int end = m_EndFrame < 0 ? last : m_EndFrame;
    // The frame is read back from the sprite on each call, so a frame set elsewhere is where
    // stepping resumes.
    int cur = sprite->GetFrameIndex();
    m_Elapsed += elapsedMs;
    while (m_Elapsed >= m_FrameTime) {
        m_Elapsed -= m_FrameTime;
        if (cur == end) {
            // A count of 1 is the last run; negative counts are never decremented and run without
            // end.
            if (m_LoopCount == 1) {
                EndModifier();
                return;
            }
            if (m_LoopCount > 0) --m_LoopCount;
            if (m_Type == kLoop) {
                cur = first;
            } else {
                // Ping-pong swaps the stored range and reverses, moving to the frame next to the
                // one just reached.
                std::swap(m_StartFrame, m_EndFrame);
                if (m_Direction == kForward) {
                    m_Direction = kBackward;
                    cur = cur > 0 ? cur - 1 : last;
                } else {
                    m_Direction = kForward;
                    cur = cur < last ? cur + 1 : first;
                }
            }
        } else if (m_Direction == kForward) {
            // Past the end frame's index, stepping carries on to the sprite's last frame and wraps
            // to 0, so a range may wrap: start 3, end 1 with five frames steps 3, 4, 0, 1.
            cur = (cur < end || cur < last) ? cur + 1 : 0;
        } else {
            // Mirror of the forward case: start 1, end 3, backward, with five frames steps 1, 0,
            // 4, 3.
            cur = (cur > end || cur > 0) ? cur - 1 : last;
        }
    }
    sprite->SetFrame(cur);
}

void ModifierFrame::SetSprite(Sprite* sprite) {
    m_Sprite = sprite;
    // Not through a SmartPtr: a sprite still being set up may hold no count yet.
    m_Client = static_cast<GameNode*>(sprite);
}

void ModifierFrame::SetClient(const SmartPtr<GameNode>& client) {
    SetSprite(safe_dynamic_cast<Sprite*>(client.get()));
}

void ModifierFrame::ClearClient() {
    Modifier::ClearClient();
    m_Sprite.Reset();
}

void ModifierFrame::EndModifier() {
    Modifier::EndModifier();
    SmartPtr<Sprite> sprite = m_Sprite.Lock();
    if (!sprite) return;
    sprite->SetFrame(m_EndFrame >= 0 ? m_EndFrame : LastFrameOf(*sprite));
}

void ModifierFrame::OnRemoveObject(BaseObject* object) {
    Sprite* sprite = m_Sprite.GetUnlocked();
    // Matches by most-derived address, since a BaseObject pointer and a Sprite pointer to the same
    // object may differ.
    if (sprite != nullptr && object != nullptr &&
        dynamic_cast<const void*>(object) == dynamic_cast<const void*>(static_cast<GameNode*>(sprite))) {
        m_Sprite.Reset();
        SetPaused(true);
    }
    Modifier::OnRemoveObject(object);
}

std::string ModifierFrame::ToString() const {
    std::string text = Modifier::ToString();
    if (SmartPtr<Sprite> sprite = m_Sprite.Lock()) {
        const int first = m_StartFrame < 0 ? 0 : m_StartFrame;
        const int end = m_EndFrame < 0 ? LastFrameOf(*sprite) : m_EndFrame;
        text += "[" + IntToString(first) + " -> " + IntToString(end) + "]";
    } else {
        text += "[?? -> ??]";
    }
    // A count of 1 adds nothing; a negative count reads as looped.
    if (m_LoopCount > 1) {
        text += "x" + IntToString(m_LoopCount);
    } else if (m_LoopCount < 0) {
        text += " looped";
    }
    // Only directions 0 and 1 index the name table; any other value prints nothing.
    const bool named = m_Direction == kForward || m_Direction == kBackward;
    return text + " " + (named ? s_DirectionNames[m_Direction] : "");
}

void ModifierFrame::SetProperties(const PropertyNode* node) {
    if (node == nullptr) return;
    if (node->HasProperty(PROP_LOOPCOUNT)) m_LoopCount = StringToInt(node->GetString(PROP_LOOPCOUNT));
    if (node->HasProperty(PROP_FRAMETIME)) m_FrameTime = StringToInt(node->GetString(PROP_FRAMETIME));
    // Keys that are not present leave their field as it was; the direction defaults to its current
    // value.
    m_Direction = node->GetEnum(PROP_FRAMEDIRECTION, s_DirectionNames, m_Direction);
    CheckLoopCount();
    CheckFrameTime();
}

void ModifierFrame::Setup(const LuaVar& desc) {
    desc.QueryKey(PROP_LOOPCOUNT, m_LoopCount);
    desc.QueryKey(PROP_FRAMETIME, m_FrameTime);
    const int direction = desc.QueryKeyIndex(PROP_FRAMEDIRECTION, s_DirectionNames);
    // A negative index keeps the current direction.
    if (direction >= 0) m_Direction = direction;
    CheckLoopCount();
    CheckFrameTime();
}

void ModifierFrame::CheckLoopCount() const { KX2_ASSERT(m_LoopCount != 0, ""); }

void ModifierFrame::CheckFrameTime() const { KX2_ASSERT(m_FrameTime > 0, ""); }

ModifierPtr MakeModifierFrame(Sprite* sprite, int frameTimeMs) {
    // Defaults: all frames, forward, loop count -1 (without end), loop type.
    boost::shared_ptr<ModifierFrame> modifier(new ModifierFrame);
    modifier->m_FrameTime = frameTimeMs;
    modifier->SetSprite(sprite);
    modifier->CheckFrameTime();
    return modifier;
}

ModifierPtr MakeModifierFrameRange(Sprite* sprite, int frameTimeMs, int startFrame, int endFrame, int loops,
                                   int direction, int type) {
    boost::shared_ptr<ModifierFrame> modifier(new ModifierFrame);
    modifier->m_FrameTime = frameTimeMs;
    modifier->m_StartFrame = startFrame;
    modifier->m_EndFrame = endFrame;
    modifier->m_LoopCount = loops;
    modifier->m_Direction = direction;
    modifier->m_Type = type;
    modifier->SetSprite(sprite);
    modifier->CheckLoopCount();
    modifier->CheckFrameTime();
    return modifier;
}

}  // namespace KX2
