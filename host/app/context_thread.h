// Builds the AppContext on the ContextBuilderThread (8 MiB stack) and waits for it.
#pragma once

#include <functional>
#include <optional>

#include "text/expected.h"
#include "config/app_context.h"

namespace tavrin {

inline constexpr std::size_t kContextBuilderStack = 8u * 1024 * 1024;
inline constexpr const char* kContextBuilderName = "ContextBuilder";  // the OS keeps 15 characters

// The failure text names what went wrong: the thread could not start
// ("unable to create thread with 8MiB stack") or the build failed.
Expected<AppContext> buildContextOnThread(const std::function<Expected<AppContext>()>& build);

}  // namespace tavrin
