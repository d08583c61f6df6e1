// The one program a page may run through the shell service.
#pragma once

#include <string_view>

namespace tavrin {

// The name pages send ("exec-ps") and the program the scope entry names.
// On this platform the shell service decides at run time what "pwsh" means
// (the one on PATH or the stand-in beside the host executable).
inline constexpr std::string_view kExecPsName = "exec-ps";
inline constexpr std::string_view kExecPsProgram = "pwsh";

}  // namespace tavrin
