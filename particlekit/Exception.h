#pragma once
// The kit's base exception; effect-file and device errors have classes of their own.
#include "particlekit/CountedString.h"

namespace Engine {

class CException {
public:
    explicit CException(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const char* GetMessage() const { return m_message.c_str(); }

private:
    CCountedString m_message;
};

}  // namespace Engine
