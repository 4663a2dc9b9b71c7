/*
 * Implements the particle library's setup and .ember loading, plus default device entry points
 * that route the newer vertex-buffer interface through the older one. Init creates one vertex
 * buffer sized for the library's quad limit and a matching CPU staging array. Done frees both, and
 * Init calls it first, so Init can be repeated. Loading reads a CEmberFile through ReadInto, which
 * turns read errors into CEmberException, then rejects input whose read position does not reach
 * the end. CVertexBuffer2Adaptor wraps a buffer from CreateVertexBuffer so that CopyData and
 * RenderQuads2 can reach it.
 */
#include "particlekit/EmberParticleLibrary.h"

#include "particlekit/CountedString.h"
#include "particlekit/EmberException.h"
#include "particlekit/EmberFile.h"
#include "particlekit/Exception.h"
#include "particlekit/File.h"

#include <cstdarg>
#include <cstring>
#include <memory>

namespace EmberParticles {

// Formats the printf-style arguments into a counted string and keeps its text as the message.
CEmberException::CEmberException(const char* format, ...)
{
    Engine::CCountedString text;
    va_list args;
    va_start(args, format);
    text.FormatV(format, args);
    va_end(args);
    m_message = text.c_str();
}

namespace EmberGraphics {

int CVertexBuffer2Adaptor::CopyData(const void* src, int offsetBytes, int sizeBytes, int)
{
    // The checks are ordered so that no sum can overflow: offset 100 and size 20 on a 112-byte
    // buffer fail because 20 > 112 - 100. The last argument is unused.
    if (offsetBytes < 0 || sizeBytes < 0 || offsetBytes > m_size || sizeBytes > m_size - offsetBytes)
        return -1;
    auto* data = static_cast<unsigned char*>(m_buffer->Lock());
    if (!data)
        return -1;
    std::memcpy(data + offsetBytes, src, static_cast<size_t>(sizeBytes));
    return m_buffer->Unlock();
}

// The default reports success without producing a buffer; CreateVertexBuffer2 turns that into -1.
int IDevice::CreateVertexBuffer(IVertexBuffer** out, int, int, unsigned, int)
{
    if (out)
        *out = nullptr;
    return 1;
}

// Wraps the buffer from CreateVertexBuffer in an adaptor sized vertexCount * stride bytes, which
// is the limit CopyData checks against.
int IDevice::CreateVertexBuffer2(IVertexBuffer2** out, int vertexCount, int stride, unsigned format, int flags)
{
    IVertexBuffer* legacy = nullptr;
    const int result = CreateVertexBuffer(&legacy, vertexCount, stride, format, flags);
    if (result < 0 || !legacy) {
        *out = nullptr;
        return result < 0 ? result : -1;
    }
    *out = new CVertexBuffer2Adaptor(legacy, vertexCount * stride);
    return result;
}

int IDevice::CreateIndexBuffer(IIndexBuffer** out, int, int, int)
{
    if (out)
        *out = nullptr;
    return -1;
}

int IDevice::RenderQuads(IVertexBuffer*, int, int, int) { return 1; }

// Buffers that were not made by the adaptor reach RenderQuads as null.
int IDevice::RenderQuads2(IVertexBuffer2* buffer, int firstQuad, int quadCount, int flags)
{
    auto* adaptor = dynamic_cast<CVertexBuffer2Adaptor*>(buffer);
    return RenderQuads(adaptor ? adaptor->GetBuffer() : nullptr, firstQuad, quadCount, flags);
}

}  // namespace EmberGraphics

// Done runs first, so a repeated Init frees the previous buffer and array. The buffer holds four
// vertices per quad, and m_device is already set if creation throws.
void CEmberParticleLibrary::Init(EmberGraphics::IDevice* device)
{
    Done();
    m_device = device;
    EmberGraphics::IVertexBuffer2* buffer = nullptr;
    const int result = device->CreateVertexBuffer2(&buffer, 4 * m_maxQuads, kVertexBytes,
                                                   EmberGraphics::IVertexBuffer2::VF_POSITION | EmberGraphics::IVertexBuffer2::VF_RHW |
                                                       EmberGraphics::IVertexBuffer2::VF_DIFFUSE | EmberGraphics::IVertexBuffer2::VF_TEXTURE0,
                                                   0);
    if (result < 0)
        throw EmberGraphics::CEmberGraphicsException("Can't particles vertex buffer", result);
    m_quadBuffer = buffer;
    m_quads.reset(new unsigned char[static_cast<size_t>(m_maxQuads) * kQuadBytes]);
    Engine::SFileOpenSettings::Shared().enabled = true;
}

void CEmberParticleLibrary::Done()
{
    m_quads.reset();
    delete m_quadBuffer;
    m_quadBuffer = nullptr;
}

namespace {

void ReadInto(CEmberFile& file, Engine::CAbstractFile& input, const char* invalidText)
{
    try {
        file.Read(input);
    } catch (const Engine::CException& e) {
        throw CEmberException("%s", e.GetMessage());
    } catch (const SInvalidEmberFile&) {
        throw CEmberException("%s", invalidText);
    }
}

}  // namespace

// The unique_ptr deletes the file if reading or the end check throws; the caller owns the returned
// file. After reading, the position must equal Tell after Seek(0, 2), and the position is restored
// before the comparison.
IEmberFile* CEmberParticleLibrary::LoadEmberFile(IEmberFileIO* stream)
{
    CEmberFileIO input(stream);
    auto file = std::make_unique<CEmberFile>(this);
    ReadInto(*file, input, "Invalid or corrupted .ember file ");
    const int position = stream->Tell();
    stream->Seek(0, 2);
    const int size = stream->Tell();
    stream->Seek(position, 0);
    if (position != size)
        throw CEmberException("Invalid or corrupted .ember file ");
    return file.release();
}

IEmberFile* CEmberParticleLibrary::LoadEmberFile(const char* path)
{
    Engine::CFile input;
    if (!input.Open(path))
        throw CEmberException("Unable to open .ember file '%s'", path ? path : "");
    auto file = std::make_unique<CEmberFile>(this);
    Engine::CCountedString invalid;
    invalid.Format("Invalid or corrupted .ember file '%s'", path);
    ReadInto(*file, input, invalid.c_str());
    if (input.Tell() != input.GetSize())
        throw CEmberException("Invalid or corrupted .ember file '%s'", path);
    return file.release();
}

}  // namespace EmberParticles
