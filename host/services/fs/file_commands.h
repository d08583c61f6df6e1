// The file operations behind the "fs" commands, on paths already resolved and checked.
// Error texts name the path and end with the system's text.
// Threading: any thread; nothing is shared between calls.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "text/expected.h"

namespace tavrin::services::files {

struct WriteOptions {
  std::optional<bool> append;
  std::optional<bool> create;
  std::optional<bool> createNew;
  std::optional<unsigned> mode;

  // What the `options` header holds; text that is not JSON counts as no options.
  static WriteOptions fromHeader(std::string_view header);
  static WriteOptions fromJson(const nlohmann::json& options);
  static WriteOptions fromJson(const nlohmann::ordered_json& options) {
    return fromJson(nlohmann::json(options));
  }
};

// A write body: raw bytes, or a JSON array of whole numbers 0..255.
Expected<std::string> bytesFromJsonBody(const nlohmann::ordered_json& body);

Expected<std::string> readFile(const std::filesystem::path& path);
Expected<void> writeFile(const std::filesystem::path& path, std::string_view bytes,
                         const WriteOptions& options);
Expected<void> makeDirectory(const std::filesystem::path& path, bool recursive);
bool pathExists(const std::filesystem::path& path);
Expected<void> removePath(const std::filesystem::path& path, bool recursive);
// [{name, isDirectory, isFile, isSymlink}] in the order the system lists them.
Expected<nlohmann::ordered_json> readDirectory(const std::filesystem::path& path);
Expected<void> copyFile(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tavrin::services::files
