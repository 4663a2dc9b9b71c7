/*
 * Parses an .ember effect file into geometry, animated shapes and a tree of emitter definitions,
 * then builds one vertex buffer per mesh object. Records are read in file order, and later ones
 * link to earlier ones by id through raw pointers into the owning vectors: bitmaps before
 * materials, geometry instances and shapes before emitters. Those vectors must not be resized
 * after reading. Textures are made separately by CreateTextures, and DestroyTextures drops them so
 * they can be made again. Emitters are looked up by name or index, or copied from a named
 * prototype.
 */
#include "particlekit/EmberFile.h"

#include "particlekit/Archive.h"
#include "particlekit/BitmapIO.h"
#include "particlekit/CountedString.h"
#include "particlekit/EmberException.h"
#include "particlekit/EmberParticleLibrary.h"
#include "particlekit/MemoryFile.h"

#include <cstring>

namespace EmberParticles {

using namespace Engine;

namespace {

constexpr uint32_t kMagic = 0x52424D45;
// Only this exact version is accepted; older and newer files get different messages.
constexpr uint32_t kVersion = 0x24000;
// Child emitters nest inside layers; a damaged file must not recurse without end.
constexpr int kMaxNesting = 32;

void ReadCurve(CAbstractFile& file, SCurve& curve)
{
    const uint32_t count = ReadU32(file);
    // 28 bytes per key: time, value and five extra four-byte words.
    RequireRemaining(file, count, 28);
    curve.keys.resize(count);
    for (SCurveKey& key : curve.keys) {
        key.time = ReadF32(file);
        key.value = ReadF32(file);
        for (uint32_t& extra : key.extra)
            extra = ReadU32(file);
    }
    curve.smooth = ReadBool32(file);
}

void ReadGradient(CAbstractFile& file, SGradient& gradient)
{
    const uint32_t count = ReadU32(file);
    // 20 bytes per key: the time and four colour channels.
    RequireRemaining(file, count, 20);
    gradient.keys.resize(count);
    for (SGradientKey& key : gradient.keys) {
        key.time = ReadF32(file);
        for (float& c : key.rgba)
            c = ReadF32(file);
    }
    gradient.repeat = ReadU32(file);
    gradient.random = ReadBool32(file);
}

void ReadBytes(CAbstractFile& file, std::vector<unsigned char>& bytes)
{
    const uint32_t size = ReadU32(file);
    RequireRemaining(file, size);
    bytes.resize(size);
    // A zero size leaves the vector empty and reads nothing.
    if (size)
        ReadExact(file, bytes.data(), static_cast<int>(size));
}

// Items are read one by one, so a count only needs to be plausible.
uint32_t ReadCount(CAbstractFile& file, uint32_t minItemBytes)
{
    const uint32_t count = ReadU32(file);
    RequireRemaining(file, count, minItemBytes);
    return count;
}

// Returns the first item with a matching id, or null when none matches; the pointer stays valid
// only while the vector is not resized.
template <typename T, typename Id>
T* FindById(std::vector<T>& items, Id id)
{
    for (T& item : items)
        if (item.id == id)
            return &item;
    return nullptr;
}

void ReadMap(CAbstractFile& file, SEmberMaterialMap& map, std::vector<SEmberBitmap>& bitmaps)
{
    for (uint32_t& v : map.values)
        v = ReadU32(file);
    map.bitmapId = ReadU32(file);
    // Only bitmaps already read can match, which is why bitmaps precede materials; an unknown id
    // leaves the map without a bitmap.
    map.bitmap = FindById(bitmaps, map.bitmapId);
}

void FreeBitmap(EmberGraphics::CBitmap*& bitmap)
{
    if (!bitmap)
        return;
    // The pixel array came from the decoded image in MakeBitmap, so it is freed with delete[]
    // before the bitmap object.
    delete[] static_cast<unsigned char*>(bitmap->pixels);
    delete bitmap;
    bitmap = nullptr;
}

bool Decode(const std::vector<unsigned char>& bytes, CBitmapIO::CImage& image)
{
    CMemoryFile memory(bytes.data(), static_cast<int>(bytes.size()));
    CBitmapFile file(&memory);
    return CBitmapIO::Load(image, &file);
}

// The device keeps the pixels of a bitmap it makes; those it refuses are freed here.
void MakeBitmap(EmberGraphics::IDevice* device, CBitmapIO::CImage& image, EmberGraphics::CBitmap*& bitmap,
                const char* failure)
{
    // Ownership of the pixels leaves the image here. On failure they are deleted, and the error
    // code is the device's, or -1 when there is no device or it returned no bitmap.
    unsigned char* pixels = image.pixels.release();
    const int made = device ? device->CreateBitmap(&bitmap, pixels, image.width, image.height, 0) : -1;
    if (made < 0 || !bitmap) {
        delete[] pixels;
        bitmap = nullptr;
        throw EmberGraphics::CEmberGraphicsException(failure, made < 0 ? made : -1);
    }
}

}  // namespace

CEmberFile::CEmberFile(CEmberParticleLibrary* library) : m_library(library) {}

CEmberFile::~CEmberFile()
{
    // Shape textures go first. Geometry bitmaps are the only bitmaps still held, because shape
    // bitmaps are freed as soon as their textures are made.
    DestroyTextures();
    for (SEmberBitmap& bitmap : m_geometry.bitmaps)
        FreeBitmap(bitmap.bitmap);
}

void CEmberFile::Read(CAbstractFile& file)
{
    if (ReadU32(file) != kMagic)
        throw CEmberException("Invalid .ember file ID");
    const uint32_t version = ReadU32(file);
    if (version < kVersion)
        throw CEmberException("File was saved using old Ember editor. Please, update this .ember file.");
    if (version > kVersion)
        throw CEmberException(
            "File was saved using new Ember editor. Please, make sure your are using SDK from the same distribution.");
    ReadGeometry(file);
    ReadShapes(file);
    // At least four bytes per top-level emitter; each starts at nesting depth 0 with no owning
    // layer.
    const uint32_t emitters = ReadCount(file, 4);
    for (uint32_t i = 0; i < emitters; ++i)
        m_emitters.push_back(ReadEmitter(file, nullptr, 0));
    // Mesh buffers are built once all geometry is linked; the trailing word and 48 bytes are then
    // read and discarded.
    BuildMeshBuffers();
    ReadU32(file);
    unsigned char trailing[48];
    ReadExact(file, trailing, sizeof trailing);
}

void CEmberFile::ReadGeometry(CAbstractFile& file)
{
    const uint32_t bitmaps = ReadCount(file, 9);
    m_geometry.bitmaps.resize(bitmaps);
    for (SEmberBitmap& bitmap : m_geometry.bitmaps) {
        bitmap.id = ReadU32(file);
        SkipString(file);
        ReadBytes(file, bitmap.image);
    }
    // 64 bytes per material: fourteen words plus two four-byte map flags.
    const uint32_t materials = ReadCount(file, 64);
    m_geometry.materials.resize(materials);
    for (SEmberMaterial& material : m_geometry.materials) {
        for (uint32_t& v : material.values)
            v = ReadU32(file);
        for (int m = 0; m < 2; ++m) {
            material.hasMap[m] = ReadBool32(file);
            if (material.hasMap[m])
                ReadMap(file, material.maps[m], m_geometry.bitmaps);
        }
    }
    const uint32_t objects = ReadCount(file, 73);
    for (uint32_t i = 0; i < objects; ++i) {
        // Only type 1, the value CGeomObject::GetType reports, is accepted.
        if (ReadU32(file) != 1)
            throw SInvalidEmberFile{};
        auto object = std::make_unique<CEmberAse::CGeomObject>();
        object->Load(file, kVersion);
        // Objects with out-of-range indices are rejected here, so BuildMeshBuffers can index
        // without checks.
        if (!object->IsValid())
            throw SInvalidEmberFile{};
        // Materials carry no identifier of their own: the identifier counts them from 1.
        if (object->materialId != 0 && object->materialId <= m_geometry.materials.size())
            object->material = &m_geometry.materials[object->materialId - 1];
        m_geometry.objects.push_back(std::move(object));
    }
    // 20 bytes per instance: two ids and three scale floats.
    const uint32_t instances = ReadCount(file, 20);
    m_geometry.instances.resize(instances);
    for (SEmberInstance& instance : m_geometry.instances) {
        instance.id = ReadU32(file);
        instance.objectId = ReadU32(file);
        for (float& s : instance.scale)
            s = ReadF32(file);
        // An instance links to the first object with its id and may stay unlinked; any linked
        // object must be able to build a mesh.
        for (auto& object : m_geometry.objects) {
            if (object->id == instance.objectId) {
                instance.object = object.get();
                break;
            }
        }
        if (instance.object && !instance.object->CanBuildMesh())
            throw SInvalidEmberFile{};
    }
}

void CEmberFile::ReadShapes(CAbstractFile& file)
{
    const uint32_t shapes = ReadCount(file, 19);
    m_shapes.resize(shapes);
    for (SEmberShape& shape : m_shapes) {
        const uint32_t frames = ReadU32(file);
        SkipString(file);
        shape.id = ReadU32(file);
        // Each frame needs at least 12 bytes: its image size word, width and height.
        RequireRemaining(file, frames, 12);
        shape.frames.resize(frames);
        for (SEmberFrame& frame : shape.frames) {
            ReadBytes(file, frame.image);
            frame.width = ReadF32(file);
            frame.height = ReadF32(file);
        }
        shape.loopLimit = ReadU32(file);
        shape.speed = ReadF32(file);
        // These two flags are single bytes, unlike the four-byte flags elsewhere.
        shape.reverse = ReadBool8(file);
        shape.pingPong = ReadBool8(file);
        shape.library = m_library;
    }
}

std::unique_ptr<CEmberParticleEmitter> CEmberFile::ReadEmitter(CAbstractFile& file, SLayerDef* owner, int depth)
{
    // Depth rises by one for each child emitter read through ReadLayer; top-level emitters start
    // at 0.
    if (depth > kMaxNesting)
        throw SInvalidEmberFile{};
    auto emitter = std::make_unique<CEmberParticleEmitter>(m_library, this);
    emitter->SetOwnerLayer(owner);
    SEmitterDef& def = emitter->Def();
    for (int c = 0; c < kEUnused; ++c)
        ReadCurve(file, def.curves[c]);
    def.wind[0] = ReadF32(file);
    def.wind[1] = ReadF32(file);
    ReadCurve(file, def.curves[kEUnused]);
    const uint32_t layers = ReadCount(file, 4);
    for (uint32_t i = 0; i < layers; ++i)
        def.layers.push_back(ReadLayer(file, depth));
    CCountedString name;
    name.Read(file);
    // An empty name marks the emitter unnamed, so FindEmitter never matches it.
    def.hasName = !name.IsEmpty();
    def.name = name.c_str();
    for (float& c : def.colour)
        c = ReadF32(file);
    def.evenSpacing = ReadBool32(file);
    def.pointCount = ReadU32(file);
    def.reverse = ReadBool32(file);
    def.bothDirections = ReadBool32(file);
    def.shape = ReadU32(file);
    def.is3D = ReadBool32(file);
    ReadCurve(file, def.curves[kEOrbit]);
    ReadCurve(file, def.curves[kEAttraction]);
    ReadCurve(file, def.curves[kEMeshSpin]);
    def.childMoment = ReadU32(file);
    def.aux = ReadF32(file);
    emitter->BindLayers();
    return emitter;
}

std::unique_ptr<SLayerDef> CEmberFile::ReadLayer(CAbstractFile& file, int depth)
{
    auto layer = std::make_unique<SLayerDef>();
    layer->hasShape = ReadBool32(file);
    if (layer->hasShape) {
        layer->shapeId = ReadU32(file);
        // The shape stays null when no shape carries this id.
        layer->shape = FindById(m_shapes, layer->shapeId);
    }
    SkipString(file);
    layer->additive = ReadBool32(file);
    layer->directionMode = ReadU32(file);
    layer->angle = ReadF32(file);
    layer->mirrorH = ReadBool32(file);
    layer->mirrorV = ReadBool32(file);
    layer->flags = ReadU32(file);
    ReadGradient(file, layer->gradient);
    for (int c = kLLife; c <= kLOpacityOverLife; ++c)
        ReadCurve(file, layer->curves[c]);
    layer->attachment = ReadF32(file);
    layer->newestFirst = ReadBool32(file);
    for (int c = kLUnused36; c <= kLUnused38; ++c)
        ReadCurve(file, layer->curves[c]);
    // More children per particle than may ever be alive cannot be honoured.
    const uint32_t children = ReadCount(file, 4);
    if (children > static_cast<uint32_t>(CEmberParticleEmitter::kMaxLiveChildren))
        throw SInvalidEmberFile{};
    for (uint32_t i = 0; i < children; ++i)
        layer->children.push_back(ReadEmitter(file, layer.get(), depth + 1));
    layer->orientationMode = ReadU32(file);
    for (float& r : layer->rotation)
        r = ReadF32(file);
    for (int c = kLElevationA; c <= kLSpinVar; ++c)
        ReadCurve(file, layer->curves[c]);
    const uint32_t entries = ReadCount(file, 16);
    layer->instances.resize(entries);
    for (SInstanceEntry& entry : layer->instances) {
        entry.id = ReadU32(file);
        entry.weight = ReadU32(file);
        entry.scale = ReadF32(file);
        entry.randomOrientation = ReadBool32(file);
        // Resolves against geometry instances, which are read before any emitter; an unknown id
        // leaves the entry unlinked.
        entry.instance = FindById(m_geometry.instances, entry.id);
    }
    layer->sourceAlpha = ReadBool32(file);
    layer->burstSize = ReadU32(file);
    for (int c = kLMeshSpin; c <= kLMeshSpinOverLife; ++c)
        ReadCurve(file, layer->curves[c]);
    layer->pivot[0] = ReadF32(file);
    layer->pivot[1] = ReadF32(file);
    return layer;
}

void CEmberFile::BuildMeshBuffers()
{
    for (SEmberInstance& instance : m_geometry.instances) {
        CEmberAse::CGeomObject* object = instance.object;
        // An object shared by several instances gets one buffer; instances without an object are
        // skipped.
        if (!object || object->meshBuffer)
            continue;
        const size_t corners = object->faces.size();
        // Each face corner becomes a 24-byte vertex: position (12 bytes), opaque white colour (4),
        // then u and v (8). Two faces give 6 corners and 144 bytes.
        std::vector<unsigned char> vertices(corners * 24);
        // channels[0] exists and covers every corner, as CanBuildMesh checked when the instance
        // was linked.
        const CEmberAse::SMappingChannel& channel = object->channels[0];
        for (size_t i = 0; i < corners; ++i) {
            unsigned char* v = &vertices[i * 24];
            // IsValid ensured both indices are in range for their arrays.
            const uint32_t vi = object->faces[i];
            const uint32_t ti = channel.faces[i];
            const uint32_t white = 0xFFFFFFFF;
            std::memcpy(v, &object->vertices[vi * 3], 12);
            std::memcpy(v + 12, &white, 4);
            std::memcpy(v + 16, &channel.uv[ti * 2], 8);
        }
        // Without a library or device, creation counts as failed with -1.
        EmberGraphics::IDevice* device = m_library ? m_library->GetDevice() : nullptr;
        EmberGraphics::IVertexBuffer2* buffer = nullptr;
        const int created = device ? device->CreateVertexBuffer2(&buffer, static_cast<int>(corners), 24, 0x10009, 0) : -1;
        if (created < 0 || !buffer)
            throw EmberGraphics::CEmberGraphicsException("Unable to create mesh vertex buffer", created < 0 ? created : -1);
        // The buffer is stored before copying so the object's destructor deletes it even if the
        // copy fails.
        object->meshBuffer = buffer;
        const int copied = buffer->CopyData(vertices.data(), 0, static_cast<int>(vertices.size()), 1);
        if (copied < 0)
            throw EmberGraphics::CEmberGraphicsException("Can't copy buffer data to mesh vertex buffer", copied);
    }
}

void CEmberFile::CreateTextures()
{
    EmberGraphics::IDevice* device = m_library ? m_library->GetDevice() : nullptr;
    for (SEmberShape& shape : m_shapes) {
        for (SEmberFrame& frame : shape.frames) {
            if (frame.texture)
                continue;
            CBitmapIO::CImage image;
            // A frame that does not decode ends this shape's loop, leaving it and the later frames
            // without textures; other shapes still continue.
            if (!Decode(frame.image, image))
                break;
            MakeBitmap(device, image, frame.bitmap, "Can't create shape bitmap");
            // MakeBitmap throws without a device, so device is set here. The bitmap is needed only
            // to make the texture and is freed straight after.
            const int textured = device->CreateTexture(&frame.texture, frame.bitmap, 0);
            FreeBitmap(frame.bitmap);
            if (textured < 0) {
                // The pointer is cleared so the failed texture is neither used nor deleted later.
                frame.texture = nullptr;
                throw EmberGraphics::CEmberGraphicsException("Can't create shape texture", textured);
            }
        }
    }
    for (SEmberBitmap& bitmap : m_geometry.bitmaps) {
        // Mesh bitmaps keep their bitmap and get no texture. One already made is skipped, and one
        // that does not decode is left empty.
        if (bitmap.texture || bitmap.bitmap)
            continue;
        CBitmapIO::CImage image;
        if (!Decode(bitmap.image, image))
            continue;
        MakeBitmap(device, image, bitmap.bitmap, "Can't create mesh bitmap");
    }
}

void CEmberFile::DestroyTextures()
{
    // Only shape textures are deleted, and their pointers are cleared, so a later CreateTextures
    // call remakes them from the stored images.
    for (SEmberShape& shape : m_shapes) {
        for (SEmberFrame& frame : shape.frames) {
            delete frame.texture;
            frame.texture = nullptr;
        }
    }
}

void CEmberFile::RestoreTextures()
{
    for (SEmberShape& shape : m_shapes)
        for (SEmberFrame& frame : shape.frames)
            if (frame.texture)
                frame.texture->Restore();
}

IEmberParticleEmitter* CEmberFile::FindEmitter(const char* name)
{
    if (!name)
        return nullptr;
    // Only top-level emitters are searched, and the first with a matching name wins.
    for (auto& emitter : m_emitters)
        if (emitter->GetDef().hasName && emitter->GetDef().name == name)
            return emitter.get();
    return nullptr;
}

IEmberParticleEmitter* CEmberFile::GetEmitter(int index)
{
    if (index < 0 || index >= GetNumEmitters())
        return nullptr;
    return m_emitters[static_cast<size_t>(index)].get();
}

IEmberParticleEmitter* CEmberFile::CreateEmitter(const char* name)
{
    auto* prototype = static_cast<CEmberParticleEmitter*>(FindEmitter(name));
    if (!prototype)
        throw CEmberException("Unable to find Ember emitter '%s'", name ? name : "");
    // Returns a new copy of the prototype that this file does not keep. An unknown name throws,
    // with a null name shown as empty.
    return new CEmberParticleEmitter(*prototype);
}

}  // namespace EmberParticles
