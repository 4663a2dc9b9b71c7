/*
 * MemoryStream adapts an owned byte vector to IEmberFileIO by forwarding reads, seeks and tells to
 * an Engine::CMemoryFile built over that vector, and it ignores writes. Load passes bytes to a
 * library through a short-lived stream and takes ownership of the returned file. Thrown runs a
 * callable and turns the kit's three exception kinds into strings the tests can compare.
 */
#pragma once
// Helpers shared by the kit's tests: an engine-like memory stream and the text
// of whatever the kit throws.
#include "particlekit/EmberException.h"
#include "particlekit/EmberInterfaces.h"
#include "particlekit/Exception.h"
#include "particlekit/MemoryFile.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace KitTest {

class MemoryStream : public EmberParticles::IEmberFileIO {
public:
    // m_bytes is declared before m_file, so it is filled first and m_file points at the vector's
    // own storage. Swapping the two declarations would point m_file at a moved-from vector.
    explicit MemoryStream(std::vector<unsigned char> bytes) : m_bytes(std::move(bytes)), m_file(m_bytes.data(), int(m_bytes.size())) {}
    int Read(void* dst, int count) override { return m_file.Read(dst, count); }
    // Reports 0 bytes written for every call and leaves the data unchanged.
    int Write(const void*, int) override { return 0; }
    int Seek(int offset, int origin) override { return m_file.Seek(offset, origin); }
    int Tell() override { return m_file.Tell(); }

private:
    std::vector<unsigned char> m_bytes;
    Engine::CMemoryFile m_file;
};

inline std::unique_ptr<EmberParticles::IEmberFile> Load(EmberParticles::IEmberParticleLibrary& library,
                                                        const std::vector<unsigned char>& bytes)
{
    // The stream is a local that is destroyed when Load returns.
    MemoryStream stream(bytes);
    return std::unique_ptr<EmberParticles::IEmberFile>(library.LoadEmberFile(&stream));
}

// The handlers are tried in the order written. A graphics exception becomes its message followed
// by its result in parentheses, for example "Can't create shape texture (-4)", and an exception of
// any other type propagates out of Thrown.
inline std::string Thrown(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EmberParticles::CEmberException& e) {
        return e.GetMessage();
    } catch (const EmberParticles::EmberGraphics::CEmberGraphicsException& e) {
        return std::string(e.GetMessage()) + " (" + std::to_string(e.GetResult()) + ")";
    } catch (const Engine::CException& e) {
        return std::string("base: ") + e.GetMessage();
    }
    // Returned only when f finishes without throwing, so a test expecting an error fails on this
    // text.
    return "(nothing thrown)";
}

}  // namespace KitTest
