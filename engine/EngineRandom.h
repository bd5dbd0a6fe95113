// The engine's one random generator. Seeded from the clock at start; tests
// seed it to make runs repeatable.
#pragma once

#include <cstdint>
#include <random>

void Randomize();
void RandSeed(uint32_t seed);
// A uniformly distributed integer 0..n-1; 0 when n is 0 or less.
int32_t Random(int32_t n);

// A copy of the generator: the numbers Random will give next, without using
// them up.
class TRandomPreview {
public:
    TRandomPreview();
    int32_t Random(int32_t n);

private:
    std::mt19937 gen_;
};
