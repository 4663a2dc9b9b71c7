/*
 * Holds the state that platform windows share: the game and desktop sizes, a mutex-guarded mapping
 * from window pixels to game coordinates, window flags and cursor bookkeeping. Changes such as a
 * new minimized state or a new cursor are announced through the optional MessageSender.
 * ChooseCursorKind picks among the kinds that have registered users. GetCustomCursor looks up the
 * current kind among the stored custom cursors. CenterWindow and IsMouseInside rely on the
 * platform subclass for outer bounds, positioning and cursor position.
 */
#include "engine/framework/GameWindow.h"

#include <algorithm>

#include "engine/framework/CustomCursor.h"
#include "engine/framework/Message.h"
#include "engine/framework/MessageSender.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/ImageData.h"

namespace KX2 {

GameWindow::GameWindow(const boost::shared_ptr<MessageSender>& messageSender) : m_MessageSender(messageSender) {}

GameWindow::~GameWindow() = default;

void GameWindow::Send(const Message& message) const {
    // Without a sender, the message is dropped.
    if (m_MessageSender) m_MessageSender->SendMessage(message);
}

void GameWindow::Send(int32_t id) const { Send(Message(id)); }

void GameWindow::SendBool(int32_t id, bool value) const {
    Send(Message(id, boost::shared_ptr<MessageData>(new TemplateMessageData<bool>(value))));
}

void GameWindow::SetMinimizedTo(bool minimized) {
    // Only a real change sends MSG_MINIMIZED_CHANGED, so repeated calls stay silent.
    if (m_Minimized == minimized) return;
    m_Minimized = minimized;
    SendBool(MSG_MINIMIZED_CHANGED, minimized);
}

void GameWindow::SetTitle(const std::string& title) { m_Title = title; }

// Strict comparison: a game area exactly the desktop's size cannot be windowed.
bool GameWindow::CanBeWindowed() const { return m_Width < m_DesktopWidth && m_Height < m_DesktopHeight; }

void GameWindow::CenterWindow() {
    int32_t left = 0, top = 0, width = 0, height = 0;
    CalcOuterWindowBounds(left, top, width, height);
    // Desktop 800 wide, outer width 640 and outer left 20 shift m_X by (800-640)/2-20 = 60; the
    // division truncates.
    m_X += (m_DesktopWidth - width) / 2 - left;
    m_Y += (m_DesktopHeight - height) / 2 - top;
    UpdateWindowPosition();
}

void GameWindow::WindowToGame(float& x, float& y) const {
    std::lock_guard<std::mutex> lock(m_MappingMutex);
    // The whole mapping runs under the lock, so scale and offset come from the same SetMapping
    // call. Scale 2 and offset 10 turn x = 15 into 20.
    x = m_ScaleX * x - m_OffsetX;
    y = m_ScaleY * y - m_OffsetY;
    if (x > 60000.0f || x < 0.0f) x = -1.0f;
    if (y > 60000.0f || y < 0.0f) y = -1.0f;
    if (x >= static_cast<float>(m_Width)) x = static_cast<float>(m_Width);
    if (y >= static_cast<float>(m_Height)) y = static_cast<float>(m_Height);
}

bool GameWindow::IsMouseInside() const {
    int32_t x = 0, y = 0;
    if (!GetCursorPosition(x, y)) return false;
    // Each size getter takes the lock on its own, and the position is compared in game units.
    return x >= 0 && y >= 0 && x < GetWidth() && y < GetHeight();
}

void GameWindow::FitToClientArea(int32_t clientWidth, int32_t clientHeight) {
    const int32_t width = GetWidth(), height = GetHeight();
    // Any zero or negative size resets the identity mapping.
    if (width <= 0 || height <= 0 || clientWidth <= 0 || clientHeight <= 0) {
        SetMapping(1.0f, 1.0f, 0.0f, 0.0f);
        return;
    }
    // Game 800x600 in a 1600x1000 client: fit = min(2, 1.667) = 1.667, barX = (1600-1333.3)/2 =
    // 133.3 and barY = 0.
    const float fit = std::min(static_cast<float>(clientWidth) / static_cast<float>(width),
                               static_cast<float>(clientHeight) / static_cast<float>(height));
    const float barX = (static_cast<float>(clientWidth) - static_cast<float>(width) * fit) / 2.0f;
    const float barY = (static_cast<float>(clientHeight) - static_cast<float>(height) * fit) / 2.0f;
    // Offsets are divided by fit because WindowToGame subtracts them after scaling. In the example
    // above, scale 0.6 and offset 80 map window x = 133.3 to game x = 0.
    SetMapping(1.0f / fit, 1.0f / fit, barX / fit, barY / fit);
}

void GameWindow::SetMapping(float scaleX, float scaleY, float offsetX, float offsetY) {
    std::lock_guard<std::mutex> lock(m_MappingMutex);
    m_ScaleX = scaleX;
    m_ScaleY = scaleY;
    m_OffsetX = offsetX;
    m_OffsetY = offsetY;
}

int32_t GameWindow::GetWidth() const {
    std::lock_guard<std::mutex> lock(m_MappingMutex);
    return m_Width;
}

int32_t GameWindow::GetHeight() const {
    std::lock_guard<std::mutex> lock(m_MappingMutex);
    return m_Height;
}

void GameWindow::SetSize(int32_t width, int32_t height) {
    std::lock_guard<std::mutex> lock(m_MappingMutex);
    m_Width = width;
    m_Height = height;
}

float GameWindow::GetScaleX() const {
    std::lock_guard<std::mutex> lock(m_MappingMutex);
    return m_ScaleX;
}

float GameWindow::GetScaleY() const {
    std::lock_guard<std::mutex> lock(m_MappingMutex);
    return m_ScaleY;
}

float GameWindow::GetOffsetX() const {
    std::lock_guard<std::mutex> lock(m_MappingMutex);
    return m_OffsetX;
}

float GameWindow::GetOffsetY() const {
    std::lock_guard<std::mutex> lock(m_MappingMutex);
    return m_OffsetY;
}

// Duplicates are kept, so each add needs its own remove.
void GameWindow::AddCursorUser(int32_t kind, void* owner) { m_CursorUsers[kind].push_back(owner); }

bool GameWindow::RemoveCursorUser(int32_t kind, void* owner) {
    auto users = m_CursorUsers.find(kind);
    // Emptied lists stay in the map; ChooseCursorKind skips them by size.
    if (users == m_CursorUsers.end()) return false;
    if (!users->second.contains(owner)) return false;
    users->second.Remove(owner);
    return true;
}

int32_t GameWindow::ChooseCursorKind() const {
    // Kinds at or below 0 are never chosen, so 0 also means none. With users at 5 and 1001 and
    // custom cursors off, 5 is chosen.
    int32_t chosen = 0;
    for (const auto& users : m_CursorUsers) {
        if (users.second.size() == 0 || users.first <= chosen) continue;
        if (users.first >= kFirstCustomCursor && !m_UseCustomCursors) continue;
        chosen = users.first;
    }
    return chosen;
}

void GameWindow::SetCustomCursor(int32_t kind, const boost::shared_ptr<Image>& image, int32_t hotSpotX,
                                 int32_t hotSpotY, int32_t frameTime) {
    // These checks only report. The cursor is stored even when the image fails them or is null.
    KX2_ASSERT(image, "");
    // Each check needs the one before: an image without a first frame or
    // without data is reported, not followed.
    if (image) {
        KX2_ASSERT(image->GetFrameCount() >= 1, "");
        if (image->GetFrameCount() >= 1) {
            KX2_ASSERT(image->GetFirstFrame()->GetWidth() == 32, "");
            KX2_ASSERT(image->GetFirstFrame()->GetHeight() == 32, "");
            KX2_ASSERT(image->GetFirstFrame()->GetImageData(), "");
            if (image->GetFirstFrame()->GetImageData()) {
                KX2_ASSERT(image->GetFirstFrame()->GetImageData()->GetBytesPerPixel() == 4, "");
                KX2_ASSERT(image->GetFirstFrame()->GetImageData()->GetBufferWidth() == 32, "");
                KX2_ASSERT(image->GetFirstFrame()->GetImageData()->GetBufferHeight() == 32, "");
            }
        }
    }
    // Replaces any cursor stored earlier for this kind.
    m_CustomCursors[kind].reset(new CustomCursor(image, hotSpotX, hotSpotY, frameTime));
    Send(MSG_CURSOR_CHANGED);
}

boost::shared_ptr<CustomCursor> GameWindow::GetCustomCursor() const {
    // System kinds never have a custom cursor.
    if (m_CurrentCursorKind < kFirstCustomCursor) return boost::shared_ptr<CustomCursor>();
    auto cursor = m_CustomCursors.find(m_CurrentCursorKind);
    return cursor == m_CustomCursors.end() ? boost::shared_ptr<CustomCursor>() : cursor->second;
}

bool GameWindow::IsCustomCursorActive() const {
    const boost::shared_ptr<CustomCursor> cursor = GetCustomCursor();
    return cursor && cursor->GetCurrentFrame() && IsMouseInside();
}

void GameWindow::UpdateCursor(int32_t ms) {
    if (!IsCustomCursorActive()) return;
    // IsCustomCursorActive has already ensured GetCustomCursor is non-null here.
    if (GetCustomCursor()->Update(ms)) Send(MSG_CURSOR_CHANGED);
}

// Cursor users and the current kind are kept, so afterwards GetCustomCursor returns empty even for
// a custom kind.
void GameWindow::ClearCustomCursors() { m_CustomCursors.clear(); }

}  // namespace KX2
