// Pages measured in cells: how many cells lie across and down a page, how
// many pages there are, a page's size in pixels and its colour count. The
// robot code window reads its cells per page from it.
#pragma once

#include <cstdint>

struct TpageoptionTiles {
    int32_t ColorCount = 0;
    int32_t PgcountH = 0;
    int32_t PgcountV = 0;
    int32_t pgHcc = 0; // cells across a page
    int32_t pgVcc = 0; // cells down a page
    int32_t pgWdpx = 0;
    int32_t pgHtpx = 0;
};
