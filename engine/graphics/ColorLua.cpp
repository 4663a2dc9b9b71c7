/*
 * Reads and writes a Color as script values. Load takes either a packed number, which goes through
 * SetARGB, or a table whose named or positional entries overwrite single channels. Save writes
 * back only the channels that differ from 1, the default.
 */
#include <cstdint>

#include "engine/core/Assert.h"
#include "engine/graphics/Color.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"

namespace KX2 {

namespace {

const char* const kChannelKeys[4] = {"a", "r", "g", "b"};

// The low 32 bits of the number truncated to 64 bits; numbers beyond that give 0.
uint32_t LowBitsOf(double value) {
    // The test is false for NaN and for anything outside the signed 64-bit range, so those values
    // give 0. For example, -1.0 becomes 0xFFFFFFFF.
    if (!(value > -9.2233720368547758e18 && value < 9.2233720368547758e18)) {
        return 0;
    }
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value)));
}

}  // namespace

void Color::Load(const LuaVar& desc) {
    if (desc.IsNumber()) {
        SetARGB(LowBitsOf(static_cast<double>(desc)));
        return;
    }
    if (!desc.IsTable()) {
        return;
    }
    float* channels[4] = {&a, &r, &g, &b};
    for (int i = 0; i < 4; ++i) {
        // The named key wins over the position. A hit on either marks the packed cache stale.
        if (desc.QueryKey(kChannelKeys[i], *channels[i]) || desc.QueryKey(i + 1, *channels[i])) {
            m_Changed = true;
        }
    }
}

void Color::Save(LuaVar& desc) const {
    KX2_ASSERT(desc.IsTable(), "");
    if (!desc.IsTable()) {
        return;
    }
    const float channels[4] = {a, r, g, b};
    for (int i = 0; i < 4; ++i) {
        if (channels[i] != 1.0f) {
            desc[kChannelKeys[i]] = channels[i];
        }
    }
}

}  // namespace KX2
