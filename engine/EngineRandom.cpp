#include "EngineRandom.h"

#include <chrono>

namespace {
std::mt19937& Generator()
{
    static std::mt19937 gen(5489u);
    return gen;
}
} // namespace

void Randomize()
{
    auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    Generator().seed(static_cast<uint32_t>(now ^ (now >> 32)));
}

void RandSeed(uint32_t seed)
{
    Generator().seed(seed);
}

namespace {
int32_t Draw(std::mt19937& gen, int32_t n)
{
    if (n <= 0)
        return 0;
    // Multiply-shift maps 32 random bits onto 0..n-1 with the same result on
    // every standard library, unlike std::uniform_int_distribution.
    uint64_t r = gen();
    return static_cast<int32_t>((r * static_cast<uint64_t>(n)) >> 32);
}
} // namespace

int32_t Random(int32_t n)
{
    return Draw(Generator(), n);
}

TRandomPreview::TRandomPreview()
    : gen_(Generator())
{
}

int32_t TRandomPreview::Random(int32_t n)
{
    return Draw(gen_, n);
}
