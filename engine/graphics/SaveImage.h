#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

namespace KX2 {

class ImageData;

// Image files of 32-bit image data, written whole to a temporary file and
// renamed into place. The data is only read.

// By the extension: "png", "bmp", anything else JPEG at quality 0.8. Missing
// folders are created. True when the file was written.
bool SaveImage(const std::string& path, const boost::shared_ptr<ImageData>& data);
// RGBA, 8 bits a channel, fully opaque.
bool SaveImagePNG(const std::string& path, const boost::shared_ptr<ImageData>& data);
// 32 bits a pixel as stored, alpha kept, rows bottom-up.
bool SaveImageBMP(const std::string& path, const boost::shared_ptr<ImageData>& data);
// Progressive, no chroma subsampling; quality 0 to 1.
bool SaveImageJPEG(const std::string& path, float quality, const boost::shared_ptr<ImageData>& data);

}  // namespace KX2
