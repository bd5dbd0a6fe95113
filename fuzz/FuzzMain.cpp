// The libFuzzer program of one harness body, chosen by FUZZ_BODY at build
// time. A body that reports a broken promise stops the run like a crash, so
// that libFuzzer keeps the input.
#include "FuzzTargets.h"

#include <QImageReader>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    Fuzz_Init(argc, argv);
    // Pictures the program would read up to 1 GB of pixels make slow runs;
    // the decoder's own limit keeps each run short. The picture harness
    // reads under the program's own limits instead, as it tests them.
    QImageReader::setAllocationLimit(64);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString fault = FUZZ_BODY(data, size);
    if (!fault.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(fault));
        std::abort();
    }
    return 0;
}
