// The engine's one random generator. Seeded from the clock at start; tests
// seed it to make runs repeatable.
#pragma once

#include <cstdint>

void Randomize();
void RandSeed(uint32_t seed);
// A uniformly distributed integer 0..n-1; 0 when n is 0 or less.
int32_t Random(int32_t n);
