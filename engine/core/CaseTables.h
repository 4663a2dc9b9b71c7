#pragma once

#include <cstdint>

namespace KX2 {

// A source code point and up to four target code points; unused targets are 0.
struct CaseTableRow {
    uint32_t source;
    uint32_t targets[4];
};

// Sorted by source; each ends with a row whose source is 0. Generated from the
// Unicode 5.0 database by tools/gen_case_tables.py.
extern const CaseTableRow g_LowerCaseTable[];
extern const CaseTableRow g_UpperCaseTable[];
extern const CaseTableRow g_AccentTable[];

struct CaseTableCounts {
    int32_t lowerCase;
    int32_t upperCase;
    int32_t accent;
};

// Row counts, end rows not included; counted once on first use.
const CaseTableCounts& CountCaseTables();

// The lower-case row of a code point, or null when it has none.
const CaseTableRow* FindLowerCaseRow(uint32_t codePoint);

}  // namespace KX2
