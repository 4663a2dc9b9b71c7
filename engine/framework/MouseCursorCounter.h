#pragma once

#include <cstdint>

namespace KX2 {

// One part's wish for a cursor kind: while active, its (kind, owner) entry
// counts with the application's game window, which shows the highest kind
// that has entries.
class MouseCursorCounter {
public:
    explicit MouseCursorCounter(int32_t cursorKind, void* owner = nullptr);
    virtual ~MouseCursorCounter();
    MouseCursorCounter(const MouseCursorCounter&) = delete;
    MouseCursorCounter& operator=(const MouseCursorCounter&) = delete;

    // Registers the entry; an active counter keeps its one entry.
    void Activate();
    // Removes the entry when active; without an application or game window
    // only the flag is cleared.
    void Release();
    // Removes the entry and leaves the flag to the caller.
    void RemoveFromWindow();
    // An active counter moves its entry to the new owner.
    void SetOwner(void* owner);

    bool IsActive() const { return m_IsActive; }
    int32_t GetCursorKind() const { return m_CursorKind; }
    void* GetOwner() const { return m_Owner; }

private:
    bool m_IsActive = false;
    int32_t m_CursorKind;
    void* m_Owner;
};

}  // namespace KX2
