#include "ColorStats.h"

// Zero in the corners and their two edge neighbours; the sum is 424.
const int32_t DiscWeights[64] = {
    0, 0, 3,  7,  7,  3,  0, 0, //
    0, 8, 9,  10, 10, 9,  8, 0, //
    3, 9, 10, 10, 10, 10, 9, 3, //
    7, 10, 10, 10, 10, 10, 10, 7, //
    7, 10, 10, 10, 10, 10, 10, 7, //
    3, 9, 10, 10, 10, 10, 9, 3, //
    0, 8, 9,  10, 10, 9,  8, 0, //
    0, 0, 3,  7,  7,  3,  0, 0, //
};
