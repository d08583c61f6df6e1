// The page's dialog options turned into what the platform's file dialog shows.
#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "platform/dialogs.h"

namespace tavrin::services::dialogs {

// `defaultPath`: an existing folder starts the dialog there; anything else gives its
// folder (when it has one) and, for a save dialog, its last part as the proposed name.
// Without filters every file is offered ("All Files", "*": on this system a name needs no dot).
FileDialogRequest fileDialogRequest(FileDialogRequest::Kind kind, const nlohmann::ordered_json& options,
                                    const std::string& parentLabel,
                                    const std::function<bool(const std::filesystem::path&)>& isFolder);

}  // namespace tavrin::services::dialogs
