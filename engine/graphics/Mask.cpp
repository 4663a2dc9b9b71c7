/*
 * Holds one picture's per-pixel mask values in a MaskData, either read from a file through the
 * image loader or cut from the alpha bytes of an image frame. Setup or SetProperties only record
 * the file name, type and threshold, and Load reads the file later. For bit masks, the 8-bit
 * values are then packed in place, one bit per pixel, most significant bit first. Each mask
 * registers itself while it lives, which lets FromBoxPointer find it.
 */
#include "engine/graphics/Mask.h"

#include <algorithm>
#include <cmath>

#include "engine/core/LiveObjects.h"
#include "engine/core/StringHelpers.h"
#include "engine/graphics/ImageData.h"
#include "engine/graphics/ImageFrame.h"
#include "engine/io/DataFilePath.h"
#include "engine/io/FileArchive.h"
#include "engine/io/ImageLoader.h"
#include "engine/io/MemoryBuffer.h"
#include "engine/io/PropertyNode.h"
#include "engine/script/LuaVar.h"

namespace KX2 {

namespace {

// The file keys in the order they are read; the last one present wins.
const struct {
    const char* xmlKey;
    const char* luaKeys;
    int32_t type;
} kFileKeys[] = {
    {"alphamask", "alphamask|alphaMask", MASK_ALPHAMASK},
    {"bitmask", "bitmask|bitMask", MASK_BITMASK},
    {"colorlut", "colorlut|colorLUT", MASK_COLORLUT},
};

// Reports a threshold outside 0 to 1 but keeps it; InternalToBitMask later clamps the scaled byte
// value.
void CheckRange(float threshold) {
    KX2_ASSERT(threshold >= 0.0f, "");
    KX2_ASSERT(threshold <= 1.0f, "");
}

}  // namespace

// Allocates width times whole bytes per pixel times height, and negative sides count as 0. For
// example, 10 x 4 at 8 bpp gives 40 bytes, while bpp 1 gives an empty vector.
MaskData::MaskData(int32_t width, int32_t height, int32_t bpp)
    : m_Data(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(bpp / 8) *
             static_cast<size_t>(std::max(height, 0))),
      m_Width(width),
      m_Height(height),
      m_Bpp(bpp) {}

MaskData::~MaskData() = default;

Mask::Mask() { LiveObjects<Mask>::Add(this); }

Mask::Mask(float threshold) : m_BitmaskThreshold(threshold) {
    LiveObjects<Mask>::Add(this);
    CheckRange(threshold);
}

Mask::Mask(const std::string& fileName, int32_t type, float threshold) : Mask(threshold) { SetFile(fileName, type); }

Mask::Mask(const boost::shared_ptr<ImageFrame>& imageFrame, int32_t typeToCreate, float threshold)
    : m_Type(typeToCreate), m_BitmaskThreshold(threshold) {
    LiveObjects<Mask>::Add(this);
    KX2_ASSERT(imageFrame, "");
    KX2_ASSERT(typeToCreate != MASK_COLORLUT, "");
    CheckRange(threshold);
    if (!imageFrame) return;
    const boost::shared_ptr<ImageData>& data = imageFrame->GetImageData();
    const int32_t width = imageFrame->GetWidth();
    const int32_t height = imageFrame->GetHeight();
    // Written as x <= bufferWidth - width so that x + width cannot overflow; e.g. x 10 and width
    // 20 fit a 32-wide buffer because 10 <= 12.
    const bool inside = data && imageFrame->GetX() >= 0 && imageFrame->GetY() >= 0 && width >= 0 && height >= 0 &&
                        imageFrame->GetX() <= data->GetBufferWidth() - width &&
                        imageFrame->GetY() <= data->GetBufferHeight() - height;
    KX2_ASSERT(inside, "The frame lies outside its image data");
    if (!inside) return;
    m_MaskData.reset(new MaskData(width, height, 8));
    if (!data->Lock(true)) return;
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* row = imageFrame->GetPixelAddress(0, y);
        uint8_t* out = m_MaskData->m_Data.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        // One byte per pixel, so the row stride is the width; the top byte of 0xAARRGGBB is the
        // alpha.
        for (int32_t x = 0; x < width; ++x) out[x] = static_cast<uint8_t>(row[x] >> 24);
    }
    data->Unlock();
    if (m_Type == MASK_BITMASK) InternalToBitMask();
    MarkLoaded();
}

Mask::~Mask() { LiveObjects<Mask>::Remove(this); }

boost::shared_ptr<Mask> Mask::FromBoxPointer(const void* pointer) { return LiveObjects<Mask>::Find(pointer); }

void Mask::SetFile(const std::string& fileName, int32_t type) {
    m_FileName = CheckedFileName(fileName);
    m_Type = type;
}

void Mask::CheckThreshold() const {
    KX2_ASSERT(m_BitmaskThreshold >= 0.0f, "");
    KX2_ASSERT(m_BitmaskThreshold <= 1.0f, "");
}

void Mask::SetProperties(const PropertyNode* node) {
    ResourceObject::SetProperties(node);
    if (node == nullptr) return;
    // Keys are tried in table order, so when several are present the later file and type replace
    // the earlier ones, after the assert has reported it.
    for (const auto& key : kFileKeys) {
        if (!node->HasProperty(key.xmlKey)) continue;
        // A mask names one file.
        KX2_ASSERT(m_FileName.empty(), "");
        SetFile(node->GetString(key.xmlKey), key.type);
    }
    if (node->HasProperty("hitmaskthreshold")) {
        m_BitmaskThreshold = node->GetProperty("hitmaskthreshold")->AsFloat();
        CheckThreshold();
    }
}

void Mask::Setup(const LuaVar& desc) {
    ResourceObject::Setup(desc);
    if (!desc.IsTable()) return;
    for (const auto& key : kFileKeys) {
        // Only string values count, and a later key replaces an earlier one without a report.
        const LuaVar file = desc.QueryVar(key.luaKeys);
        if (file.IsString()) SetFile(static_cast<std::string>(file), key.type);
    }
    if (desc.QueryKey("hitmaskthreshold|hitmaskThreshold", m_BitmaskThreshold)) CheckThreshold();
}

void Mask::Load(ResourceManager&) { Load(); }

// Every path ends in MarkLoaded, with or without data; an empty name sets error 4 and a file that
// gave no mask sets error 0.
void Mask::Load() {
    KX2_ASSERT(m_MaskData == 0, "");
    m_MaskData.reset();
    if (m_FileName.empty()) {
        SetError(4);
        MarkLoaded();
        return;
    }
    if (!CheckFile(m_FileName)) {
        MarkLoaded();
        return;
    }
    MemoryBuffer_t<unsigned char> buffer;
    // Only an archive is read into memory here; for plain files the buffer stays empty and the
    // loader gets just the name.
    if (FileArchive::GetArchiveType().GetValue() != ARCHIVE_FILE) {
        FileArchive::LoadFile(m_FileName, buffer, m_ArchiveType);
    }
    ImageLoader loader(m_FileName, buffer.GetData(), static_cast<size_t>(buffer.GetSize()));
    if (loader.Preload()) m_MaskData = loader.CreateMask(m_Type);
    if (!m_MaskData) {
        SetError(0);
        MarkLoaded();
        return;
    }
    if (m_Type == MASK_BITMASK) InternalToBitMask();
    MarkLoaded();
}

boost::shared_ptr<BaseObject> Mask::GetObject() { return shared_from_this(); }

void Mask::Unload() {
    ResourceObject::Unload();
    m_MaskData.reset();
}

bool Mask::Equals(const ResourceObject* object) const {
    KX2_ASSERT(object != 0, "");
    return object != nullptr && ResourceObject::Equals(object);
}

std::string Mask::ToString() const { return ResourceObject::ToString() + " Mask"; }

int32_t Mask::GetWidth() const {
    KX2_ASSERT(m_MaskData, "");
    return m_MaskData ? m_MaskData->m_Width : 0;
}

int32_t Mask::GetHeight() const {
    KX2_ASSERT(m_MaskData, "");
    return m_MaskData ? m_MaskData->m_Height : 0;
}

// Converts in place, so every holder of this mask sees the bit form. Only 8-bit alpha data
// converts; other states are reported and left alone.
void Mask::ToBitMask() {
    KX2_ASSERT(m_Type == MASK_ALPHAMASK, "");
    KX2_ASSERT(m_MaskData, "");
    if (!m_MaskData) return;
    KX2_ASSERT(m_MaskData->m_Bpp == 8, "");
    if (m_MaskData->m_Bpp != 8) return;
    m_Type = MASK_BITMASK;
    InternalToBitMask();
}

bool Mask::GetBit(int32_t x, int32_t y) const {
    KX2_ASSERT(m_MaskData, "");
    if (!m_MaskData) return false;
    KX2_ASSERT(x >= 0, "");
    KX2_ASSERT(y >= 0, "");
    KX2_ASSERT(x < m_MaskData->m_Width, "");
    KX2_ASSERT(y < m_MaskData->m_Height, "");
    KX2_ASSERT(m_MaskData->m_Bpp == 1, "");
    KX2_ASSERT(m_Type == MASK_BITMASK, "");
    if (x < 0 || y < 0 || x >= m_MaskData->m_Width || y >= m_MaskData->m_Height || m_MaskData->m_Bpp != 1) {
        return false;
    }
    const size_t i = static_cast<size_t>(y) * static_cast<size_t>(m_MaskData->m_Width) + static_cast<size_t>(x);
    // The flat index i = y * width + x selects byte i / 8 and bit 0x80 >> (i % 8); e.g. width 10
    // at (3, 1) gives i 13, byte 1, mask 0x04.
    return (m_MaskData->m_Data[i / 8] & (0x80u >> (i % 8))) != 0;
}

void Mask::SetBitmaskThreshold(float threshold) {
    m_BitmaskThreshold = threshold;
    CheckThreshold();
}

void Mask::InternalToBitMask() {
    KX2_ASSERT(m_Type == MASK_BITMASK, "");
    if (!m_MaskData || m_MaskData->m_Bpp != 8) return;
    // Rounds threshold * 255 to the nearest byte and clamps it to 0..255. For example, 0.5 gives
    // trunc(128.0) = 128, so alpha 128 and above sets a bit, while 0 sets every bit.
    const float scaled = std::trunc(m_BitmaskThreshold * 255.0f + 0.5f);
    const uint8_t threshold = static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, scaled)));
    const size_t pixels = static_cast<size_t>(m_MaskData->m_Width) * static_cast<size_t>(m_MaskData->m_Height);
    // One bit per pixel rounded up to whole bytes, e.g. 3 x 3 = 9 pixels need 2 bytes; unused
    // trailing bits stay 0.
    std::vector<uint8_t> bits((pixels + 7) / 8, 0);
    for (size_t i = 0; i < pixels; ++i) {
        if (m_MaskData->m_Data[i] >= threshold) bits[i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
    }
    m_MaskData->m_Data.swap(bits);
    m_MaskData->m_Bpp = 1;
}

}  // namespace KX2
