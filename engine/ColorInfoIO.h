// The stored form of the colour statistics record (2484 bytes), shared by the
// project file and the library file.
#pragma once

#include "BinaryIO.h"
#include "Colors.h"

void WriteColorInfo(ByteWriter& w, qsizetype off, const TimgColorInfo& info);
void ReadColorInfo(const ByteReader& r, qsizetype off, TimgColorInfo& info);
