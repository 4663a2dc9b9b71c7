/*
 * Converts a colour between float channels and a packed ARGB word, caching the word. The setters
 * fill both and clear m_Changed; GetARGB repacks the channels only while m_Changed is set.
 */
#include "engine/graphics/Color.h"

namespace KX2 {

namespace {

float ByteToChannel(uint32_t value, int shift) {
    // One byte scaled to 0..1: 0x80 gives 128 / 255.
    return static_cast<float>((value >> shift) & 0xFFu) / 255.0f;
}

// trunc(c * 255 + 0.5), clamped to 0..255.
uint32_t PackChannel(float c) {
    const float scaled = c * 255.0f + 0.5f;
    // Written so that NaN lands on 0 too.
    if (!(scaled >= 1.0f)) {
        return 0;
    }
    if (scaled >= 255.0f) {
        return 255;
    }
    // 0.5 scales to 128.0 and packs as 128.
    return static_cast<uint32_t>(scaled);
}

}  // namespace

void Color::SetARGB(uint32_t argb) {
    a = ByteToChannel(argb, 24);
    r = ByteToChannel(argb, 16);
    g = ByteToChannel(argb, 8);
    b = ByteToChannel(argb, 0);
    m_ARGB = argb;
    m_Changed = false;
}

void Color::SetRGB(uint32_t rgb) {
    r = ByteToChannel(rgb, 16);
    g = ByteToChannel(rgb, 8);
    b = ByteToChannel(rgb, 0);
    // The float alpha is kept and packed into the top byte.
    m_ARGB = (rgb & 0xFFFFFFu) | (PackChannel(a) << 24);
    m_Changed = false;
}

uint32_t Color::GetARGB() {
    if (m_Changed) {
        m_ARGB = PackChannel(a) << 24 | PackChannel(r) << 16 | PackChannel(g) << 8 | PackChannel(b);
        m_Changed = false;
    }
    return m_ARGB;
}

}  // namespace KX2
