// The vector quicksort of 64-bit words (Highway's, with run-time choice of the
// processor's instruction set), driven with a pivot stream the caller seeds: the
// sort's own entry point seeds its pivot generator from the operating system on
// every call, a system call that costs about a third of a short list's sort.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelk::vectorsort {

// True when the build has the vector sort.
bool available();

// Sorts words[0..n-1] ascending. The pivots are drawn from a generator seeded with
// `seed`; for a list of distinct words the result is the one ascending order
// whatever the seed. buffer holds bufferWords() words aligned as allocate() aligns
// them; nothing is allocated.
void sort(uint64_t* words, size_t n, uint64_t seed, uint64_t* buffer);

// The work buffer's length in words for the widest body built in.
size_t bufferWords();

// The instruction sets the sort is built for that this processor can run, by name,
// the best first. useOnly(name) makes every later sort of the process take that
// body (an empty name: the best again); the tests hold each body to the radix sort.
std::vector<std::string> targets();
bool useOnly(const std::string& name);

}  // namespace zelk::vectorsort
