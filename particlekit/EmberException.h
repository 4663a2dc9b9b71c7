#pragma once
// Exceptions of the kit's public side. The kit never catches them; the engine does.
#include <string>

namespace EmberParticles {

class CEmberException {
public:
    explicit CEmberException(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const char* GetMessage() const { return m_message.c_str(); }

private:
    std::string m_message;
};

namespace EmberGraphics {

class CEmberGraphicsException {
public:
    CEmberGraphicsException(const char* message, int result) : m_message(message), m_result(result) {}
    const char* GetMessage() const { return m_message.c_str(); }
    int GetResult() const { return m_result; }

private:
    std::string m_message;
    int m_result;
};

}  // namespace EmberGraphics
}  // namespace EmberParticles
