#pragma once
// Reading fixed-size values and counted strings; a short read throws
// "Archive serialization error: ...". Lengths and counts are checked against the
// bytes that remain before anything is allocated for them.
#include "particlekit/AbstractFile.h"

#include <cstdint>

namespace Engine {

void ReadExact(CAbstractFile& file, void* dst, int count);
uint32_t ReadU32(CAbstractFile& file);
float ReadF32(CAbstractFile& file);
bool ReadBool32(CAbstractFile& file);
bool ReadBool8(CAbstractFile& file);
// The length of a string field: one byte, 0xFF then 16 bits, 0xFFFF or 0xFFFE then 32 bits.
uint32_t ReadStringLength(CAbstractFile& file);
void SkipString(CAbstractFile& file);
// Throws the short-read error unless count x itemSize bytes remain.
void RequireRemaining(CAbstractFile& file, uint64_t count, uint64_t itemSize = 1);

}  // namespace Engine
