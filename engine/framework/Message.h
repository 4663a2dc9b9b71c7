#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/core/KXVector.h"
#include "engine/framework/KeyStroke.h"

namespace KX2 {

class DebugMenuItem;

// Base of every message payload.
class MessageData {
public:
    virtual ~MessageData() = default;
};

template <class T>
class TemplateMessageData : public MessageData {
public:
    explicit TemplateMessageData(const T& value = T()) : m_Value(value) {}
    T m_Value;
};

// A request that any listener may refuse (the close request).
class CancelMessage : public MessageData {
public:
    bool m_Cancel = false;
};

class MouseMessageData : public MessageData {
public:
    enum eButtons : int32_t {
        kLeftButton = 1,
        kRightButton = 2,
        kMiddleButton = 4,
        kShift = 8,
        kCtrl = 16,
    };
    MouseMessageData(float x = 0.0f, float y = 0.0f, int32_t buttons = 0, bool doubleClick = false)
        : m_X(x), m_Y(y), m_Buttons(buttons), m_DoubleClick(doubleClick) {}
    float m_X;
    float m_Y;
    int32_t m_Buttons;
    bool m_DoubleClick;
};

class ScrollMessageData : public MessageData {
public:
    // One notch of the wheel is 1.0; positive turns away from the user.
    explicit ScrollMessageData(float delta = 0.0f)
        : m_Delta(delta), m_Magnitude(delta < 0.0f ? -delta : delta), m_Up(delta >= 0.0f) {}
    float m_Delta;
    float m_Magnitude;
    bool m_Up;
};

class KeyboardMessageData : public MessageData {
public:
    KeyboardMessageData(uint32_t character = 0, int32_t keyCode = 0, bool hasRepeat = false,
                        int32_t side = 0, int32_t sideKeyCode = 0)
        : m_KeyStroke(character, keyCode),
          m_HasRepeat(hasRepeat),
          m_Side(side),
          m_SideKeyCode(sideKeyCode) {}
    KeyStroke m_KeyStroke;
    bool m_HasRepeat;
    int32_t m_Side;  // 0 none, 1 left, 2 right
    int32_t m_SideKeyCode;
};

class DragDropMessageData : public TemplateMessageData<KXVector<std::string>> {
public:
    DragDropMessageData(const KXVector<std::string>& files = KXVector<std::string>(), float x = 0.0f,
                        float y = 0.0f)
        : TemplateMessageData<KXVector<std::string>>(files), m_X(x), m_Y(y) {}
    const KXVector<std::string>& GetFiles() const { return m_Value; }
    float m_X;
    float m_Y;
};

// The chosen debug-menu entry; its node name is its command.
class DebugMenuMessageData : public MessageData {
public:
    explicit DebugMenuMessageData(DebugMenuItem* item = nullptr) : m_Item(item) {}
    DebugMenuItem* m_Item;
};

// Message ids of the engine.
enum eMessageId : int32_t {
    MSG_MOUSE_MOVE = 1,
    MSG_LBUTTON_DOWN = 2,
    MSG_LBUTTON_UP = 3,
    MSG_MBUTTON_DOWN = 4,
    MSG_MBUTTON_UP = 5,
    MSG_RBUTTON_DOWN = 6,
    MSG_RBUTTON_UP = 7,
    MSG_MOUSE_WHEEL = 8,
    MSG_MOUSE_LEAVE = 9,
    MSG_KEY_DOWN = 258,
    MSG_KEY_UP = 260,
    MSG_CHARACTER = 261,
    MSG_FULLSCREEN_CHANGED = 514,
    MSG_MINIMIZED_CHANGED = 517,
    MSG_ACTIVATED = 518,
    MSG_RESTORED = 519,
    MSG_SESSION_LOCKED = 520,
    MSG_SESSION_UNLOCKED = 521,
    MSG_SESSION_LOGON = 522,
    MSG_SESSION_LOGOFF = 523,
    MSG_CURSOR_CHANGED = 524,
    MSG_CLOSE_REQUESTED = 1026,
    MSG_FILES_DROPPED = 1281,
    MSG_DEBUG_MENU = 1282,
    MSG_CTRL_P = 1537,
    MSG_CAPTION_CLICKED = 1538,
    MSG_DEVICE_LOST = 1793,
    MSG_PRESENT_FAILED = 1794,
    MSG_TEXT_INPUT_CREATED = 1824,
    MSG_TEXT_INPUT_ACTIVATED = 1825,
    MSG_TEXT_INPUT_DESTROYED = 1826,
};

// A message id with an optional payload; copies share the payload.
class Message {
public:
    explicit Message(int32_t id = 0,
                     const boost::shared_ptr<MessageData>& data = boost::shared_ptr<MessageData>())
        : m_Id(id), m_Data(data) {}
    virtual ~Message() = default;

    // The payload as T, or null when there is none or it is of another class.
    template <class T>
    boost::shared_ptr<T> GetData() const {
        return boost::dynamic_pointer_cast<T>(m_Data);
    }

    int32_t m_Id;
    boost::shared_ptr<MessageData> m_Data;
};

}  // namespace KX2
