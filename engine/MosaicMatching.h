// Matching the whole mosaic: the one road from laid-out cells to cells that
// carry tiles, as the wizard's render takes it. The caller has read the
// options into RenderOption and laid out mproject's cells; MainTilelib holds
// the library with the tiles to use enabled.
#pragma once

#include <functional>

class TProgressBar;

// The steps of the matching, in their order.
enum class TMatchStep {
    Prepared, // group masks built, use counts and tile ids cleared, the main picture cut
    Sampled,  // grid and ring cells read their colours from the main picture
    Searched, // the search has given the cells their tiles
};

struct TMatchHooks {
    // Cuts MainImageBmp again from the loaded picture, after the clearing
    // and before the sampling. The crop belongs to whoever holds the loaded
    // picture; without it MainImageBmp is sampled as it stands.
    std::function<void()> CutMainPicture;
    // Told as each step ends, for timing.
    std::function<void(TMatchStep)> StepDone;
};

// Builds the group masks of the pattern, sets every tile's use count to 0
// and clears the cells' tiles, cuts the main picture (hooks), samples the
// grid and ring cells, runs the search with RenderOption and marks the
// project rendered. pbar only lets pending events through during the search.
void Mosaic_Match(TProgressBar* pbar, const TMatchHooks& hooks = {});
