/*
 * Turns the page's loosely typed dialog options into a FileDialogRequest. Missing or wrongly typed
 * members get defaults. The folder test is passed in as `isFolder`, so no filesystem access
 * happens here.
 */
#include "dialog/dialog_request.h"

namespace tavrin::services::dialogs {

FileDialogRequest fileDialogRequest(FileDialogRequest::Kind kind, const nlohmann::ordered_json& options,
                                    const std::string& parentLabel,
                                    const std::function<bool(const std::filesystem::path&)>& isFolder) {
  FileDialogRequest request;
  request.kind = kind;
  request.parentLabel = parentLabel;
  // Non-object options act as an empty object, so every field takes its default.
  const auto& o = options.is_object() ? options : nlohmann::ordered_json::object();
  auto text = [&](const char* key) { return o.contains(key) && o[key].is_string() ? o[key].get<std::string>() : std::string(); };
  auto flag = [&](const char* key, bool fallback) {
    return o.contains(key) && o[key].is_boolean() ? o[key].get<bool>() : fallback;
  };
  request.title = text("title");
  // Only an open dialog reads `directory` and `multiple`; a save dialog keeps their defaults.
  if (kind == FileDialogRequest::Kind::Open) {
    request.directory = flag("directory", false);
    request.multiple = flag("multiple", false);
  }
  request.canCreateDirectories = flag("canCreateDirectories", true);
  if (o.contains("filters") && o["filters"].is_array()) {
    for (const auto& f : o["filters"]) {
      // Filter entries that are not objects are skipped. An object without a text name keeps an
      // empty name.
      if (!f.is_object()) continue;
      FileFilter filter;
      if (f.contains("name") && f["name"].is_string()) filter.name = f["name"].get<std::string>();
      if (f.contains("extensions") && f["extensions"].is_array()) {
        for (const auto& ext : f["extensions"]) {
          // Each extension becomes a glob, so "png" becomes "*.png". Non-text entries are skipped.
          if (ext.is_string()) filter.patterns.push_back("*." + ext.get<std::string>());
        }
      }
      request.filters.push_back(std::move(filter));
    }
  }
  // The catch-all filter is added only when there are no filters and the dialog is not choosing
  // folders.
  if (request.filters.empty() && !request.directory) request.filters.push_back({"All Files", {"*"}});
  const std::string defaultPath = text("defaultPath");
  if (!defaultPath.empty()) {
    const std::filesystem::path p(defaultPath);
    if (isFolder(p)) {
      request.startFolder = defaultPath;
    } else {
      // For example, a save dialog with "/home/u/a.txt" starts in "/home/u" and proposes "a.txt".
      // A bare "a.txt" has no parent, so only the name is set.
      if (p.has_parent_path()) request.startFolder = p.parent_path().string();
      if (kind == FileDialogRequest::Kind::Save) request.fileName = p.filename().string();
    }
  }
  return request;
}

}  // namespace tavrin::services::dialogs
