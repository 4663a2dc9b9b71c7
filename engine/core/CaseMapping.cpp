/*
 * Counts the rows of the three generated case tables once, and binary-searches the lower-case
 * table by source code point.
 */
#include "engine/core/CaseTables.h"

namespace KX2 {

namespace {

int32_t CountRows(const CaseTableRow* table) {
    int32_t rows = 0;
    // Stops at the end row whose source is 0, so that row is never counted or searched.
    while (table[rows].source != 0) {
        ++rows;
    }
    return rows;
}

}  // namespace

const CaseTableCounts& CountCaseTables() {
    // A function-local static, counted on the first call only and initialised thread-safely.
    static const CaseTableCounts counts{CountRows(g_LowerCaseTable), CountRows(g_UpperCaseTable),
                                        CountRows(g_AccentTable)};
    return counts;
}

const CaseTableRow* FindLowerCaseRow(uint32_t codePoint) {
    int32_t low = 0;
    int32_t high = CountCaseTables().lowerCase - 1;
    while (low <= high) {
        // Computing the midpoint this way cannot overflow for large indices.
        const int32_t middle = low + (high - low) / 2;
        const uint32_t source = g_LowerCaseTable[middle].source;
        if (source == codePoint) {
            return &g_LowerCaseTable[middle];
        }
        if (source < codePoint) {
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return nullptr;
}

}  // namespace KX2
