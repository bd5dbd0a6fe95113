/*
 * Runs one full matching pass in a fixed order: clear the previous result, let the caller recut
 * the picture, sample grid and ring colours, then search. Each stage is reported through the
 * optional hooks.
 */
#include "MosaicMatching.h"

#include "EngineState.h"
#include "MosaicProject.h"
#include "Shapes.h"
#include "TileLibrary.h"

namespace {

void Report(const TMatchHooks& hooks, TMatchStep step)
{
    // An empty StepDone hook means no report is made.
    if (hooks.StepDone)
        hooks.StepDone(step);
}

} // namespace

void Mosaic_Match(TProgressBar* pbar, const TMatchHooks& hooks)
{
    TMosaicProject& p = *mproject;
    Pattern_BuildGroupMasks(p.patterncfg);
    MainTilelib->ZeroUsecount();
    p.cell_ClearTileID();
    if (hooks.CutMainPicture)
        hooks.CutMainPicture();
    Report(hooks, TMatchStep::Prepared);

    // Ring cells are read as well, so that they match the picture now cut.
    p.Cell_ReadColorFromMI_2017();
    p.AddonCell_ReadColorFromMI_2017();
    Report(hooks, TMatchStep::Sampled);

    p.Search_withoptions(pbar);
    p.Rendered = true;
    Report(hooks, TMatchStep::Searched);
}
