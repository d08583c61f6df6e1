#include "bridge/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tavrin {

void secureRandom(void* out, std::size_t size) {
  auto* p = static_cast<unsigned char*>(out);
  while (size > 0) {
    const ssize_t n = getrandom(p, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "getrandom failed: %s\n", std::strerror(errno));
      std::abort();
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

std::uint64_t secureRandom64() {
  std::uint64_t v = 0;
  secureRandom(&v, sizeof v);
  return v;
}

}  // namespace tavrin
