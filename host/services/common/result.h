// What every service core answers: the host's one value-or-error type.
#pragma once

#include "text/expected.h"

namespace tavrin::services {

template <typename T>
using Result = Expected<T>;
using Error = Failure;

struct Unit {};

inline Result<Unit> okUnit() { return Unit{}; }
using tavrin::fail;

}  // namespace tavrin::services
