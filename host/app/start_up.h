// Stages 2 to 4 of start-up: the plug-in services, the host's own command,
// then the AppContext from the ContextBuilderThread.
#pragma once

#include "app/app_builder.h"
#include "text/expected.h"
#include "config/app_context.h"

namespace tavrin {

Expected<AppContext> prepareApplication(AppBuilder& builder);

}  // namespace tavrin
