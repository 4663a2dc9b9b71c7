/*
 * Turns an in-memory EmberFile into the bytes of an .ember file and builds a sample file for
 * tests. The local Out class appends little-endian integers, floats, flags, length-prefixed
 * strings and curves to one byte vector. Write drives it through the sections in a fixed order:
 * header, bitmaps, materials, meshes, instances, shapes, then emitters. For child emitters,
 * Out::Emitter and Out::Layer call each other. After the trailer, Write applies the requested
 * Damage, and SampleFile and SolidFrame supply content whose frames are encoded as PNG or TGA.
 */
#include "tools/emberwriter/EmberWriter.h"

#include <cstring>

namespace EmberTools {

// Indices of the layer curves that start as a constant 1; every other layer curve keeps its
// default.
const int Layer::kOverLife[10] = {12, 13, 14, 15, 17, 21, 22, 32, 33, 37};

Layer::Layer()
{
    for (int c : kOverLife)
        curves[c] = Curve::Constant(1.0f);
}

Emitter::Emitter()
{
    // Multipliers and the particle scale default to 1; angles, shape and blend to no keys.
    for (int c : {0, 1, 2, 3, 4, 5, 6, 9, 10, 14, 15, 16, 17, 18})
        curves[c] = Curve::Constant(1.0f);
}

namespace {

class Out {
public:
    Bytes bytes;
    // Writes the lowest byte first: the magic 0x52424D45 becomes 45 4D 42 52.
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    // Copies the float's bits unchanged, so NaN payloads and negative zero survive.
    void F32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void B8(bool b) { bytes.push_back(b ? 1 : 0); }
    void Raw(const Bytes& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
    // Lengths below 255 take one byte; up to 65533 they take a 0xFF and two little-endian bytes,
    // so 300 gives FF 2C 01; longer ones take three 0xFF and four bytes. A length of exactly 255
    // therefore uses the second form, FF FF 00.
    void Str(const std::string& s)
    {
        const size_t n = s.size();
        if (n < 0xFF) {
            bytes.push_back(static_cast<unsigned char>(n));
        } else if (n < 0xFFFE) {
            bytes.push_back(0xFF);
            bytes.push_back(static_cast<unsigned char>(n));
            bytes.push_back(static_cast<unsigned char>(n >> 8));
        } else {
            bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF});
            U32(static_cast<uint32_t>(n));
        }
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    // Writes the key count, then each key's time, value and extra words, then the smooth flag as a
    // 32-bit word.
    void Curve(const EmberTools::Curve& c)
    {
        U32(static_cast<uint32_t>(c.keys.size()));
        for (const Key& k : c.keys) {
            F32(k.time);
            F32(k.value);
            for (uint32_t e : k.extra)
                U32(e);
        }
        U32(c.smooth);
    }
    void Emitter(const EmberTools::Emitter& e);
    void Layer(const EmberTools::Layer& l);
};

// The field order here is the file layout, so moving a line changes the format. Curves 0 to 14,
// the wind pair and curve 15 come before the layers, and curves 16 to 18 come after the flags.
void Out::Emitter(const EmberTools::Emitter& e)
{
    for (int c = 0; c < 15; ++c)
        Curve(e.curves[c]);
    F32(e.wind[0]);
    F32(e.wind[1]);
    Curve(e.curves[15]);
    U32(static_cast<uint32_t>(e.layers.size()));
    for (const auto& l : e.layers)
        Layer(l);
    Str(e.name);
    for (float c : e.colour)
        F32(c);
    U32(e.evenSpacing);
    U32(e.pointCount);
    U32(e.reverse);
    U32(e.bothDirections);
    U32(e.shape);
    U32(e.is3D);
    for (int c = 16; c < 19; ++c)
        Curve(e.curves[c]);
    U32(e.childMoment);
    F32(e.aux);
}

// The shape id is written only when hasShape is set. Child emitters go through Out::Emitter, so
// nesting repeats as deep as the data goes.
void Out::Layer(const EmberTools::Layer& l)
{
    U32(l.hasShape);
    if (l.hasShape)
        U32(l.shapeId);
    Str(l.name);
    U32(l.additive);
    U32(l.directionMode);
    F32(l.angle);
    U32(l.mirrorH);
    U32(l.mirrorV);
    U32(l.flags);
    U32(static_cast<uint32_t>(l.colour.keys.size()));
    for (const GradientKey& k : l.colour.keys)
        for (float v : {k.time, k.r, k.g, k.b, k.a})
            F32(v);
    U32(l.colour.repeat);
    U32(l.colour.random);
    for (int c = 0; c < 23; ++c)
        Curve(l.curves[c]);
    F32(l.attachment);
    U32(l.newestFirst);
    for (int c = 23; c < 26; ++c)
        Curve(l.curves[c]);
    U32(static_cast<uint32_t>(l.children.size()));
    for (const auto& child : l.children)
        Emitter(child);
    U32(l.orientationMode);
    for (float r : l.rotation)
        F32(r);
    for (int c = 26; c < 35; ++c)
        Curve(l.curves[c]);
    U32(static_cast<uint32_t>(l.instances.size()));
    for (const InstanceEntry& i : l.instances) {
        U32(i.id);
        U32(i.weight);
        F32(i.scale);
        U32(i.randomOrientation);
    }
    U32(l.sourceAlpha);
    U32(l.burstSize);
    for (int c = 35; c < 38; ++c)
        Curve(l.curves[c]);
    F32(l.pivot[0]);
    F32(l.pivot[1]);
}

}  // namespace

// Sections follow the magic and version in a fixed order, each preceded by its record count.
Bytes Write(const EmberFile& file, const Damage& damage)
{
    Out out;
    out.U32(0x52424D45);
    out.U32(file.version);
    out.U32(static_cast<uint32_t>(file.bitmaps.size()));
    for (const Bitmap& b : file.bitmaps) {
        out.U32(b.id);
        out.Str(b.name);
        out.U32(static_cast<uint32_t>(b.image.size()));
        out.Raw(b.image);
    }
    out.U32(static_cast<uint32_t>(file.materials.size()));
    for (const Material& m : file.materials) {
        for (uint32_t v : m.values)
            out.U32(v);
        // Each material has two optional maps; a map's values and bitmap id follow only when its
        // flag is set.
        for (int i = 0; i < 2; ++i) {
            out.U32(m.hasMap[i]);
            if (m.hasMap[i]) {
                for (uint32_t v : m.maps[i].values)
                    out.U32(v);
                out.U32(m.maps[i].bitmapId);
            }
        }
    }
    out.U32(static_cast<uint32_t>(file.meshes.size()));
    for (const Mesh& m : file.meshes) {
        out.U32(m.type);
        out.U32(m.id);
        out.Str(m.name);
        for (float t : m.transform)
            out.F32(t);
        // Counts are of triples or pairs: 9 vertex floats give 3, and the uv count is the number
        // of floats over 2.
        out.U32(static_cast<uint32_t>(m.vertices.size() / 3));
        for (float v : m.vertices)
            out.F32(v);
        // A non-zero meshFaces replaces only the written count; the face indices that follow are
        // still all of m.faces.
        out.U32(damage.meshFaces ? damage.meshFaces : static_cast<uint32_t>(m.faces.size() / 3));
        for (uint32_t f : m.faces)
            out.U32(f);
        out.U32(static_cast<uint32_t>(m.channels.size()));
        for (const MappingChannel& c : m.channels) {
            out.U32(static_cast<uint32_t>(c.uv.size() / 2));
            for (float v : c.uv)
                out.F32(v);
            out.U32(static_cast<uint32_t>(c.faces.size() / 3));
            for (uint32_t f : c.faces)
                out.U32(f);
        }
        out.U32(m.materialId);
    }
    out.U32(static_cast<uint32_t>(file.instances.size()));
    for (const Instance& i : file.instances) {
        out.U32(i.id);
        out.U32(i.objectId);
        for (float s : i.scale)
            out.F32(s);
    }
    out.U32(static_cast<uint32_t>(file.shapes.size()));
    for (const Shape& s : file.shapes) {
        // A shape's frame count comes before its name and id, unlike the other records, which
        // start with ids.
        out.U32(static_cast<uint32_t>(s.frames.size()));
        out.Str(s.name);
        out.U32(s.id);
        for (const Frame& f : s.frames) {
            out.U32(static_cast<uint32_t>(f.image.size()));
            out.Raw(f.image);
            out.F32(f.width);
            out.F32(f.height);
        }
        out.U32(s.loopLimit);
        out.F32(s.speed);
        out.B8(s.reverse);
        out.B8(s.pingPong);
    }
    out.U32(static_cast<uint32_t>(file.emitters.size()));
    for (const Emitter& e : file.emitters)
        out.Emitter(e);
    // 52 zero bytes follow the emitters before any damage is applied.
    out.bytes.insert(out.bytes.end(), 52, 0);
    if (damage.extraByte)
        out.bytes.push_back(0);
    // The cut happens last, after the extra byte; a truncateTo at or above the length leaves the
    // bytes whole.
    if (damage.truncateTo < out.bytes.size())
        out.bytes.resize(damage.truncateTo);
    return out.bytes;
}

// Fills size by size pixels with one RGBA colour before encoding; size 4, for example, gives 64
// bytes.
Bytes SolidFrame(bool png, int size, unsigned char r, unsigned char g, unsigned char b, unsigned char a)
{
    Bytes rgba;
    for (int i = 0; i < size * size; ++i)
        rgba.insert(rgba.end(), {r, g, b, a});
    return png ? EncodePng(rgba.data(), size, size) : EncodeTga32(rgba.data(), size, size);
}

// Every section holds at least one record, with a few references that lead nowhere for readers to
// cope with.
EmberFile SampleFile(bool pngFrames)
{
    EmberFile f;
    f.bitmaps.push_back({7, "mesh skin", SolidFrame(pngFrames, 2, 9, 8, 7, 255)});
    Material material;
    material.values[0] = 42;
    material.hasMap[0] = material.hasMap[1] = true;
    material.maps[0].bitmapId = 7;
    // No bitmap in this file has id 99.
    material.maps[1].bitmapId = 99;
    f.materials.push_back(material);
    Mesh mesh;
    mesh.id = 3;
    mesh.name = "tri";
    mesh.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    mesh.faces = {0, 1, 2};
    mesh.channels.push_back({{0, 0, 1, 0, 0, 1}, {2, 1, 0}});
    mesh.materialId = 1;
    f.meshes.push_back(mesh);
    // Its objectId 3 is the id of the mesh above.
    f.instances.push_back({5, 3, {2, 3, 4}});
    Shape shape;
    shape.name = "spark";
    shape.id = 11;
    // The frames are 4 by 4 pixels but declare 32 by 16.
    shape.frames.push_back({SolidFrame(pngFrames, 4, 255, 128, 0, 255), 32, 16});
    shape.frames.push_back({SolidFrame(pngFrames, 4, 0, 128, 255, 200), 32, 16});
    shape.loopLimit = 2;
    shape.speed = 10;
    shape.pingPong = true;
    f.shapes.push_back(shape);

    Emitter child;
    child.name = "child";
    child.childMoment = 1;
    Layer childLayer;
    childLayer.flags = 1;
    childLayer.burstSize = 3;
    childLayer.curves[0] = Curve::Constant(10);
    child.layers.push_back(childLayer);

    Emitter e;
    e.name = "fire";
    // Two keys: the first carries five extra words, the second none; smooth is set.
    e.curves[7] = {{{0, 0.5f, {1, 2, 3, 4, 5}}, {50, 1.5f, {}}}, true};
    e.wind[0] = 3;
    e.wind[1] = -2;
    e.colour[0] = 0.25f;
    e.evenSpacing = true;
    e.pointCount = 3;
    e.shape = 1;
    e.aux = 7.5f;
    Layer layer;
    layer.hasShape = true;
    layer.shapeId = 11;
    layer.name = "flames";
    layer.additive = true;
    layer.directionMode = 2;
    layer.angle = 90;
    layer.mirrorH = true;
    layer.flags = 4;
    // Two gradient keys, repeat 2, not random.
    layer.colour = {{{0, 1, 0, 0, 1}, {1, 0, 0, 1, 0.5f}}, 2, false};
    layer.curves[0] = Curve::Constant(50);
    layer.curves[4] = Curve::Constant(20);
    layer.curves[3] = Curve::Constant(5);
    layer.curves[1] = Curve::Constant(0.5f);
    layer.curves[5] = Curve::Constant(1);
    layer.attachment = 0.5f;
    layer.newestFirst = true;
    // The child emitter is nested inside this layer, not listed at the file level.
    layer.children.push_back(child);
    layer.orientationMode = 1;
    layer.rotation[2] = 0.5f;
    layer.instances.push_back({5, 2, 1.5f, true});
    layer.instances.push_back({6, 1, 1, false});
    layer.sourceAlpha = true;
    layer.pivot[0] = 0.5f;
    layer.pivot[1] = -0.5f;
    e.layers.push_back(layer);
    Layer plain;
    plain.hasShape = true;
    plain.shapeId = 404;  // matches no shape
    e.layers.push_back(plain);
    f.emitters.push_back(e);
    // A default emitter with an empty name.
    Emitter unnamed;
    f.emitters.push_back(unnamed);
    // A copy of fire under the same name, differing only in aux, so readers meet a duplicate name.
    Emitter twin = e;
    twin.aux = 1;
    f.emitters.push_back(twin);
    return f;
}

}  // namespace EmberTools
