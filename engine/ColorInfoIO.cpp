/*
 * Lays out a colour statistics record as bytes at fixed offsets, and reads it back from the same
 * offsets. Each colour takes 36 bytes: the four Lab floats, the three hsl floats, the packed
 * colour as 32 bits, then the four channel bytes. The record holds ci1 at off, the four quadrants
 * from off + 36 and the 64 grid cells from off + 180. Writer and reader must keep identical
 * offsets, or stored records no longer read back.
 */
#include "ColorInfoIO.h"

namespace {

void WriteColor15(ByteWriter& w, qsizetype off, const TColorInfo15& c)
{
    w.F32(off + 0, c.Lab.X);
    w.F32(off + 4, c.Lab.Y);
    w.F32(off + 8, c.Lab.Z);
    w.F32(off + 12, c.Lab.W);
    w.F32(off + 16, c.hsl.h);
    w.F32(off + 20, c.hsl.s);
    w.F32(off + 24, c.hsl.l);
    w.U32(off + 28, c.rgb);
    w.U8(off + 32, c.rgba.r);
    w.U8(off + 33, c.rgba.g);
    w.U8(off + 34, c.rgba.b);
    w.U8(off + 35, c.rgba.a);
}

void ReadColor15(const ByteReader& r, qsizetype off, TColorInfo15& c)
{
    c.Lab = {r.F32(off + 0), r.F32(off + 4), r.F32(off + 8), r.F32(off + 12)};
    c.hsl = {r.F32(off + 16), r.F32(off + 20), r.F32(off + 24)};
    c.rgb = r.U32(off + 28);
    c.rgba = {r.U8(off + 32), r.U8(off + 33), r.U8(off + 34), r.U8(off + 35)};
}

} // namespace

void WriteColorInfo(ByteWriter& w, qsizetype off, const TimgColorInfo& info)
{
    WriteColor15(w, off, info.ci1);
    for (int k = 0; k < 4; ++k)
        WriteColor15(w, off + 36 + 36 * k, info.ci4[k]);
    // The grid cell k starts at off + 180 + 36k. The last one, k = 63, starts at off + 2448 and
    // ends at off + 2484, the record's full size.
    for (int k = 0; k < 64; ++k)
        WriteColor15(w, off + 180 + 36 * k, info.ci64[k]);
}

void ReadColorInfo(const ByteReader& r, qsizetype off, TimgColorInfo& info)
{
    ReadColor15(r, off, info.ci1);
    for (int k = 0; k < 4; ++k)
        ReadColor15(r, off + 36 + 36 * k, info.ci4[k]);
    for (int k = 0; k < 64; ++k)
        ReadColor15(r, off + 180 + 36 * k, info.ci64[k]);
}
