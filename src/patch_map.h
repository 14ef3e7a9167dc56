// What LOREFIX knows about the one build of the Pagelore program file it
// patches. Another build needs new values here and a rebuild; nothing at run
// time can change them.
#pragma once

#include <stdint.h>

struct PatchMapValues {
    uint16_t StartPositions[8];  // hold the character that opens a link field
    uint16_t EndPositions[8];    // hold the character that closes one
    uint16_t VideoPatchPosition;
    uint8_t VideoPatchByte;
    uint16_t ExpectedSize;
};

inline constexpr PatchMapValues PatchMap = {
    {2627, 4206, 4824, 4918, 5334, 5849, 5949, 7263},
    {2589, 4176, 4846, 4896, 5346, 5858, 5958, 7304},
    10587,
    0x7E,
    17903,
};

inline constexpr int DelimiterCount = 16;

// The sixteen delimiter positions in the order every listing and every patch
// visits them: the start positions 1 to 8, then the end positions 1 to 8. This
// is index order, not file order.
constexpr uint32_t DelimiterPosition(int k) {
    return k < 8 ? PatchMap.StartPositions[k] : PatchMap.EndPositions[k - 8];
}

namespace patch_map_checks {

constexpr bool AllBelowExpectedSize() {
    for (int k = 0; k < DelimiterCount; ++k)
        if (DelimiterPosition(k) >= PatchMap.ExpectedSize) return false;
    return PatchMap.VideoPatchPosition < PatchMap.ExpectedSize;
}

constexpr bool AllDistinct() {
    for (int a = 0; a < DelimiterCount; ++a) {
        if (DelimiterPosition(a) == PatchMap.VideoPatchPosition) return false;
        for (int b = a + 1; b < DelimiterCount; ++b)
            if (DelimiterPosition(a) == DelimiterPosition(b)) return false;
    }
    return true;
}

constexpr bool Ascending(const uint16_t (&list)[8]) {
    for (int i = 1; i < 8; ++i)
        if (list[i - 1] >= list[i]) return false;
    return true;
}

constexpr uint16_t Low(int i) {
    return PatchMap.StartPositions[i] < PatchMap.EndPositions[i] ? PatchMap.StartPositions[i]
                                                                 : PatchMap.EndPositions[i];
}
constexpr uint16_t High(int i) {
    return PatchMap.StartPositions[i] < PatchMap.EndPositions[i] ? PatchMap.EndPositions[i]
                                                                 : PatchMap.StartPositions[i];
}

// Start i and end i belong to one link field: 9 to 41 bytes apart, and each
// pair lies wholly below the next.
constexpr bool PairsInOrder() {
    for (int i = 0; i < 8; ++i) {
        if (High(i) - Low(i) < 9 || High(i) - Low(i) > 41) return false;
        if (i > 0 && High(i - 1) >= Low(i)) return false;
    }
    return true;
}

}  // namespace patch_map_checks

// Once the size test has passed, every access lands on a byte that exists and
// no write can lengthen the file.
static_assert(patch_map_checks::AllBelowExpectedSize());
// No byte is written twice in one run.
static_assert(patch_map_checks::AllDistinct());
static_assert(patch_map_checks::Ascending(PatchMap.StartPositions));
static_assert(patch_map_checks::Ascending(PatchMap.EndPositions));
static_assert(patch_map_checks::PairsInOrder());
