// The system's cryptographic random source.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrin {

// Fills `out` from getrandom(2); aborts when the kernel cannot give bytes,
// since no key may be made without them.
void secureRandom(void* out, std::size_t size);
std::uint64_t secureRandom64();

}  // namespace tavrin
