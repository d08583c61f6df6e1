/*
 * Fills buffers from the kernel's random source, looping because getrandom may return fewer bytes
 * than asked.
 */
#include "bridge/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "log/logger.h"

namespace tavrin {

void secureRandom(void* out, std::size_t size) {
  auto* p = static_cast<unsigned char*>(out);
  while (size > 0) {
    const ssize_t n = getrandom(p, size, 0);
    if (n < 0) {
      // An interrupted call is retried; any other failure ends the host.
      if (errno == EINTR) continue;
      abortHost(std::string("getrandom failed: ") + std::strerror(errno));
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
