// Text helpers shared by the services: system error texts (UTF-8 checks live
// in text/utf8_text.h).
#pragma once

#include <string>

#include "text/utf8_text.h"

namespace tavrin::services {

// "No such file or directory (os error 2)".
std::string osErrorText(int err);

}  // namespace tavrin::services
