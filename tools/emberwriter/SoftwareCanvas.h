#pragma once
// A tiny software rasteriser for the quads a RecordingDevice recorded, so the
// preview tool can show an effect before the engine draws it.
#include "tools/emberwriter/RecordingDevice.h"

#include <vector>

namespace EmberTools {

// Draws every recorded quad, in order, onto an opaque black canvas of
// width x height RGBA pixels: textures sampled nearest, modulated by the vertex
// colour, blended with the quad's source and destination factors.
std::vector<unsigned char> RasterizeQuads(const RecordingDevice& device, int width, int height);

}  // namespace EmberTools
