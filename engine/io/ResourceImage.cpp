/*
 * Loads a picture resource. Its settings come from a property node or a Lua table, and SetGrid
 * turns column, frame and row counts into a frame grid. LoadData reads the file through a loader
 * shared by the ResourceManager and copies each grid cell into managed image data. When a separate
 * mask file is named, MergeMask then replaces each frame's alpha with the mask's. Frames share one
 * texture unless separate frames are asked for or the grid exceeds the maximum texture size. The
 * finished Image sits in m_Images under an empty key, and no load or unload proceeds while any
 * frame's data is locked.
 */
#include "engine/io/ResourceImage.h"

#include <boost/make_shared.hpp>

#include "engine/core/Assert.h"
#include "engine/core/StringHelpers.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/ImageData.h"
#include "engine/graphics/ImageFrame.h"
#include "engine/graphics/ImageUtils.h"
#include "engine/graphics/Mask.h"
#include "engine/graphics/Renderer.h"
#include "engine/io/DataFilePath.h"
#include "engine/io/FileSystem.h"
#include "engine/io/ImageLoader.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/ResourceManager.h"
#include "engine/script/LuaVar.h"

namespace KX2 {

namespace {

// The colour CopyToImageData gives the pixels of a mask-only picture.
const uint32_t kMaskOnlyColor = 0xFFFFFF;
const float kMaskThreshold = 0.5f;

// Gives 1 or 0, which are also the values of PADDING_ON/PADDING_OFF and ALPHA_ON/ALPHA_OFF.
int32_t OnOff(bool on) { return on ? 1 : 0; }

}  // namespace

// Where one frame came from in the file and went to in its image data.
struct ResourceImage::FrameCopy {
    // Top-left of the frame in the file; MergeMask reads the mask at the same spot, so mask and
    // picture share one layout.
    int32_t srcX, srcY;
    // The frame with its place in the texture, which includes the padding offset.
    boost::shared_ptr<ImageFrame> frame;
};

ResourceImage::ResourceImage(const boost::weak_ptr<Renderer>& renderer) : m_Renderer(renderer) {}

ResourceImage::ResourceImage(const std::string& fileName, const boost::weak_ptr<Renderer>& renderer,
                             const std::string& maskFileName, int32_t frameCount, int32_t padding)
    : ResourceObject(fileName),
      m_Renderer(renderer),
      m_MaskFileName(maskFileName.empty() ? std::string() : CheckedFileName(maskFileName)),
      m_FrameCount(frameCount),
      m_Padding(padding) {
    // A description file name given here is moved aside at once, so LoadData refuses it instead of
    // reading it as a picture.
    CheckDescriptionFile();
}

ResourceImage::~ResourceImage() = default;

void ResourceImage::CheckDescriptionFile() {
    // A name with the extension xml is a texture-atlas description, not a picture: it moves to
    // m_DescriptionFileName, and LoadData refuses such a resource.
    if (m_FileName.empty() || GetFileExtension(m_FileName) != "xml") return;
    m_DescriptionFileName = m_FileName;
    m_FileName.clear();
}

void ResourceImage::SetGrid(bool hasColumns, int32_t columns, bool hasFrames, int32_t frames, bool hasRows,
                            int32_t rows) {
    // Columns set both counts, so a lone columncount of 4 means 4 frames in one row.
    if (hasColumns) {
        m_HorizontalFrameCount = columns;
        m_FrameCount = columns;
    }
    // A frame count overrides the one set by columns; with rows as well, the column count becomes
    // the ceiling of frames over rows: 10 frames in 3 rows give (10 + 2) / 3 = 4 columns.
    if (hasFrames) {
        m_FrameCount = frames;
        // A row count below 1 leaves no column count: the load refuses it.
        if (hasRows) m_HorizontalFrameCount = rows >= 1 ? (frames + rows - 1) / rows : 0;
    } else if (hasRows) {
        // Without frames, rows multiply the current column count: 3 rows of 4 columns give 12
        // frames, and rows alone give one column of that many frames.
        m_FrameCount = rows * m_HorizontalFrameCount;
    }
}

void ResourceImage::SetProperties(const PropertyNode* node) {
    // A null node changes nothing, not even the base settings.
    if (node == nullptr) return;
    ResourceObject::SetProperties(node);
    if (node->HasProperty("mask")) m_MaskFileName = CheckedFileName(node->GetString("mask"));
    if (node->HasProperty("padding")) m_Padding = OnOff(node->GetProperty("padding")->AsBool());
    if (node->HasProperty("separateframes")) m_SeparateFrames = node->GetProperty("separateframes")->AsBool();
    // Missing keys read as 0, but SetGrid uses a value only when its has-flag is true.
    auto count = [node](const char* key) { return node->HasProperty(key) ? node->GetProperty(key)->AsInt() : 0; };
    SetGrid(node->HasProperty("columncount"), count("columncount"), node->HasProperty("framecount"),
            count("framecount"), node->HasProperty("rowcount"), count("rowcount"));
    if (node->HasProperty("usealphachannel")) {
        m_UseAlphaChannel = OnOff(node->GetProperty("usealphachannel")->AsBool());
    }
    if (node->HasProperty("placeholder")) m_Placeholder = node->GetProperty("placeholder")->AsBool();
    // Runs last because the base class may just have set m_FileName.
    CheckDescriptionFile();
}

void ResourceImage::Setup(const LuaVar& desc) {
    ResourceObject::Setup(desc);
    // A description that is not a table sets only what the base class reads.
    if (desc.IsTable()) {
        std::string mask;
        if (desc.QueryKey("mask", mask)) m_MaskFileName = CheckedFileName(mask);
        // Each key accepts its lowercase or camel-case spelling.
        desc.QueryKey("separateframes|separateFrames", m_SeparateFrames);
        desc.QueryKey("placeholder", m_Placeholder);
        bool on = false;
        if (desc.QueryKey("padding", on)) m_Padding = OnOff(on);
        int32_t columns = 0, frames = 0, rows = 0;
        const bool hasColumns = desc.QueryKey("columncount|columnCount", columns);
        const bool hasFrames = desc.QueryKey("framecount|frameCount", frames);
        const bool hasRows = desc.QueryKey("rowcount|rowCount", rows);
        SetGrid(hasColumns, columns, hasFrames, frames, hasRows, rows);
        if (desc.QueryKey("usealphachannel|useAlphaChannel", on)) m_UseAlphaChannel = OnOff(on);
    }
    CheckDescriptionFile();
}

const std::string& ResourceImage::GetLoadName() const {
    // A resource with only a mask loads the mask file as its picture.
    return m_FileName.empty() && !m_MaskFileName.empty() ? m_MaskFileName : m_FileName;
}

void ResourceImage::Prepare(ResourceManager& manager) {
    if (m_Loader) return;
    m_Loader = boost::make_shared<ImageLoader>(GetLoadName());
    // The manager hands back an equal loader that another resource still holds, so the file is
    // read once for all resources that name it.
    m_Loader = boost::static_pointer_cast<ImageLoader>(manager.GetSharedLoader(m_Loader));
}

void ResourceImage::Load(ResourceManager& manager) {
    LoadData(manager);
    // Releasing the loader lets the manager's weak list drop it once no other resource holds it.
    m_Loader.reset();
    // Marked loaded even after an error, so the manager does not retry it; callers check GetError.
    MarkLoaded();
}

void ResourceImage::LoadData(ResourceManager& manager) {
    // While a frame is locked, nothing is reloaded and the current images stay.
    if (IsAnyFrameLocked()) return;
    Prepare(manager);
    if (!m_DescriptionFileName.empty()) {
        KX2_ERROR("Texture atlases and individual frame sizes currently not supported");
        SetError(2);
        return;
    }
    const std::string& loadName = GetLoadName();
    if (loadName.empty()) {
        SetError(4);
        return;
    }
    // The load name is not empty here, so this refuses only a picture that names its own file as
    // its mask.
    if (m_MaskFileName == m_FileName) {
        KX2_ERROR("Cannot have the same filename for mask and image");
        SetError(0);
        return;
    }
    if (!CheckFile(loadName)) return;
    const boost::shared_ptr<Renderer> renderer = m_Renderer.lock();
    if (!renderer) {
        SetError(2);
        return;
    }
    int32_t fileWidth = 0, fileHeight = 0;
    // The grid divides by its counts: a description without frames is refused.
    const int32_t columns = m_HorizontalFrameCount;
    // Rows are the ceiling of frames over columns: 10 frames in 4 columns take 3 rows, the last
    // holding 2 frames.
    const int32_t verticalFrameCount = columns >= 1 ? (m_FrameCount + columns - 1) / columns : 0;
    if (columns < 1 || m_FrameCount < 1 || !m_Loader->GetSize(fileWidth, fileHeight)) {
        SetError(5);
        return;
    }
    const int32_t rows = verticalFrameCount;
    KX2_ASSERT(fileWidth % m_HorizontalFrameCount == 0, "");
    KX2_ASSERT(fileHeight % verticalFrameCount == 0, "");
    // Padding is 0 or 1 pixel; PADDING_RENDERER takes the renderer's always-pad choice.
    const int32_t p = m_Padding == PADDING_RENDERER ? OnOff(renderer->IsAlwaysPad()) : m_Padding;
    // Each cell gains p pixels on every side: a 128x64 file in 4 columns and 2 rows with p = 1
    // gives a 136x68 texture, 34x34 cells and 32x32 frames.
    int32_t textureWidth = fileWidth + 2 * columns * p;
    int32_t textureHeight = fileHeight + 2 * rows * p;
    const int32_t cellWidth = textureWidth / columns;
    const int32_t cellHeight = textureHeight / rows;
    const int32_t frameWidth = fileWidth / columns;
    const int32_t frameHeight = fileHeight / rows;
    bool separate = m_SeparateFrames;
    // A grid too large for one texture still loads as one texture per frame when a single cell
    // fits; otherwise the picture is refused.
    if (textureWidth > MAX_TEXTURE_WIDTH || textureHeight > MAX_TEXTURE_HEIGHT) {
        if (!Renderer::CheckMaxTextureSize(cellWidth, cellHeight, true)) {
            SetError(7);
            return;
        }
        separate = true;
    }
    if (separate) {
        textureWidth = cellWidth;
        textureHeight = cellHeight;
    }
    if (!m_Loader->Load()) {
        SetError(5);
        return;
    }
    boost::shared_ptr<ImageData> shared;
    if (!separate) {
        // All frames share one texture, locked once for the whole copy loop.
        shared = renderer->CreateImageDataManaged(loadName, textureWidth, textureHeight, false);
        if (!shared || !shared->Lock(false)) {
            SetError(1);
            return;
        }
    }
    const bool maskOnly = m_FileName.empty();
    // Transparent colours are filled during the copy only when no mask will set the alpha later
    // and alpha is not switched off.
    const bool fillTransparent = m_MaskFileName.empty() && m_UseAlphaChannel != ALPHA_OFF;
    bool hasAlpha = false;
    bool copied = true;
    Image::FrameList imageFrames;
    std::vector<FrameCopy> coords;
    int32_t taken = 0;
    for (int32_t r = 0; r < rows; ++r) {
        // The frame count stops the last row early, so a partial grid leaves its last cells
        // unused.
        for (int32_t c = 0; c < columns && taken < m_FrameCount; ++c, ++taken) {
            boost::shared_ptr<ImageData> data = shared;
            int32_t destX = p + c * cellWidth;
            int32_t destY = p + r * cellHeight;
            if (separate) {
                data = renderer->CreateImageDataManaged(loadName, cellWidth, cellHeight, false);
                // A frame whose own texture can't be made or locked is skipped but still counted,
                // so later frames keep their grid places.
                if (!data || !data->Lock(false)) continue;
                destX = p;
                destY = p;
            }
            const FrameCopy copy = {c * frameWidth, r * frameHeight,
                                    boost::make_shared<ImageFrame>(destX, destY, frameWidth, frameHeight, data)};
            imageFrames.push_back(copy.frame);
            coords.push_back(copy);
            // The copy is evaluated before copied, so every frame is copied even after one copy
            // has failed.
            copied = m_Loader->CopyToImageData(copy.srcX, copy.srcY, frameWidth, frameHeight, destX, destY, p != 0,
                                               maskOnly, kMaskOnlyColor, hasAlpha, fillTransparent, data.get()) &&
                     copied;
            if (separate) {
                data->Unlock();
                data->SetAlphaBlending(hasAlpha);
                data->SetAlphaOnly(maskOnly);
            }
        }
    }
    KX2_ASSERT(imageFrames.size() == static_cast<int32_t>(coords.size()), "");
    if (shared) {
        shared->Unlock();
        shared->SetAlphaBlending(hasAlpha);
        shared->SetAlphaOnly(maskOnly);
    }
    // An explicit alpha setting overrides the blending flag for every frame.
    if (m_UseAlphaChannel != ALPHA_DETECT) {
        for (const FrameCopy& copy : coords) copy.frame->GetImageData()->SetAlphaBlending(m_UseAlphaChannel == ALPHA_ON);
    }
    // A picture whose pixels could not be copied would show whatever the
    // texture held before.
    if (imageFrames.empty() || !copied) {
        SetError(5);
        return;
    }
    // Only a picture with a mask of its own merges one; a mask-only picture was read from the mask
    // file itself.
    if (!maskOnly && !m_MaskFileName.empty() && !MergeMask(manager, coords, fileWidth, fileHeight, p != 0)) return;
    // The image is stored only after every step succeeded; an error leaves m_Images as it was.
    m_Images[std::string()] = boost::make_shared<Image>(imageFrames);
}

bool ResourceImage::MergeMask(ResourceManager& manager, const std::vector<FrameCopy>& copies, int32_t width,
                              int32_t height, bool pad) {
    // The mask loads here, outside any section, with the resource's archive kind.
    Mask mask(m_MaskFileName, MASK_ALPHAMASK, kMaskThreshold);
    mask.SetArchiveType(m_ArchiveType);
    while (!mask.IsLoaded() && mask.GetError() == -1) mask.Load(manager);
    // The merge reads the mask at every pixel of the picture.
    if (mask.GetError() != -1 || mask.GetWidth() < width || mask.GetHeight() < height) {
        SetError(6);
        return false;
    }
    for (const FrameCopy& copy : copies) {
        const ImageFrame& frame = *copy.frame;
        ImageData* data = frame.GetImageData().get();
        // A shared texture is locked again for each frame and unlocked after it.
        if (!data->Lock(false)) {
            SetError(6);
            return false;
        }
        for (int32_t y = 0; y < frame.GetHeight(); ++y) {
            uint32_t* row = frame.GetPixelAddress(0, y);
            for (int32_t x = 0; x < frame.GetWidth(); ++x) {
                // The mask byte at the frame's place in the file becomes the pixel's top byte, and
                // the other three bytes stay: 0xFF102030 under mask byte 0x80 becomes 0x80102030.
                const uint32_t alpha = *mask.GetData<uint8_t>(copy.srcX + x, copy.srcY + y);
                row[x] = (row[x] & 0x00FFFFFFu) | (alpha << 24);
            }
        }
        // The alpha has just changed, so the padding border and the transparent colours are redone
        // from the merged pixels.
        if (pad) ImageUtils::CopyPaddingPixels(data, frame.GetX(), frame.GetY(), frame.GetWidth(), frame.GetHeight());
        ImageUtils::FillTransparentColors(data, frame.GetX(), frame.GetY(), frame.GetWidth(), frame.GetHeight());
        data->Unlock();
        // With a merged mask, blending is on unless alpha is switched off, replacing what the copy
        // set.
        data->SetAlphaBlending(m_UseAlphaChannel != ALPHA_OFF);
        data->SetAlphaOnly(false);
    }
    return true;
}

// Returns the resource itself, not an Image; callers cast it and call GetImage.
boost::shared_ptr<BaseObject> ResourceImage::GetObject() { return shared_from_this(); }

void ResourceImage::Unload() {
    // Locked frame data is in use, so the unload is refused and nothing is released.
    if (IsAnyFrameLocked()) return;
    ResourceObject::Unload();
    m_Images.clear();
    m_Loader.reset();
}

bool ResourceImage::Equals(const ResourceObject* object) const {
    KX2_ASSERT(object != 0, "");
    const ResourceImage* other = dynamic_cast<const ResourceImage*>(object);
    // Two image resources with the same file still differ when their masks differ.
    return other != nullptr && other->m_MaskFileName == m_MaskFileName && ResourceObject::Equals(object);
}

std::string ResourceImage::ToString() const {
    std::string text = ResourceObject::ToString();
    const boost::shared_ptr<Image> image = GetImage();
    if (image && image->GetFrameCount() > 0) {
        const boost::shared_ptr<ImageFrame> frame = image->GetFrame(0);
        // Reports the size of the first frame, which every frame of the grid shares.
        text += FormatString(" %dx%d", frame->GetWidth(), frame->GetHeight());
    }
    return text;
}

boost::shared_ptr<Image> ResourceImage::GetImage() const {
    // LoadData stores its image under one empty key, so the first entry is that image.
    return m_Images.empty() ? boost::shared_ptr<Image>() : m_Images.begin()->second;
}

bool ResourceImage::IsAnyFrameLocked() const {
    for (const auto& entry : m_Images) {
        for (int32_t i = 0; i < entry.second->GetFrameCount(); ++i) {
            const boost::shared_ptr<ImageFrame> frame = entry.second->GetFrame(i);
            // A frame without image data counts as unlocked.
            if (frame && frame->GetImageData() && frame->GetImageData()->IsLocked()) return true;
        }
    }
    return false;
}

}  // namespace KX2
