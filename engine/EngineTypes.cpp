/*
 * Intersects two rectangles by taking the innermost edge on each side.
 */
#include "EngineTypes.h"

#include <algorithm>

TRectF Rect_Intersect(const TRectF& a, const TRectF& b)
{
    TRectF r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
             std::min(a.Bottom, b.Bottom)};
    // Rectangles that only touch keep a zero-width result; NaN edges fail both tests and give the
    // empty rectangle.
    if (!(r.Right >= r.Left) || !(r.Bottom >= r.Top))
        return TRectF{};
    return r;
}
