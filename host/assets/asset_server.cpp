/*
 * Turns a request URI into a response from the embedded files. respond wraps respondOrThrow so any
 * exception becomes a logged 500; respondOrThrow maps the URI to a path, tries four candidate keys
 * in turn, then sets the MIME type and, for HTML, replaces invalid UTF-8. failure builds each
 * error response with the same origin header.
 */
#include "assets/asset_server.h"

#include <array>
#include <exception>

#include "assets/mime_type.h"
#include "text/utf8_text.h"

namespace tavrin {

std::string_view AssetResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return value;
  }
  return {};
}

std::string assetRequestPath(std::string_view uri, std::string_view appOrigin) {
  std::size_t cut = uri.find_first_of("?#");
  if (cut != std::string_view::npos) uri = uri.substr(0, cut);

  std::string_view path;
  // A URI that does not start with the origin leaves path empty, so it resolves to index.html.
  if (uri.substr(0, appOrigin.size()) == appOrigin) path = uri.substr(appOrigin.size());

  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = utf8Lossy(percentDecodeBytes(path));
  if (!decoded.empty() && decoded.front() == '/') decoded.erase(0, 1);
  if (decoded.empty()) decoded = "index.html";
  return decoded;
}

std::string assetKeyForPath(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  // The `<=` also visits the part after the last separator; "a//./b/" yields parts "a", "", ".",
  // "b", "" and key "/a/b".
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") {
      key += '/';
      key += part;
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

AssetServer::AssetServer(const AssetProvider& provider, std::string appOrigin, AssetLog log)
    : provider_(provider), appOrigin_(std::move(appOrigin)), log_(std::move(log)) {}

AssetResponse AssetServer::respond(std::string_view uri) const {
  try {
    return respondOrThrow(uri);
  } catch (const std::exception& e) {
    if (log_) log_(AssetLogLevel::Error, std::string("serving ") + std::string(uri) + " failed: " + e.what());
    return failure(e.what());
  }
}

AssetResponse AssetServer::respondOrThrow(std::string_view uri) const {
  const std::string path = assetRequestPath(uri, appOrigin_);
  // For path "docs": "docs", "docs.html", "docs/index.html", then "index.html", so an unknown path
  // falls back to the main page.
  const std::array<std::string, 4> candidates{path, path + ".html", path + "/index.html", "index.html"};

  std::optional<Bytes> body;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    body = provider_.getAsset(assetKeyForPath(candidates[i]));
    if (body) break;
    if (i + 1 < candidates.size() && log_) {
      log_(AssetLogLevel::Debug,
           "asset " + path + " not found as " + candidates[i] + "; trying " + candidates[i + 1]);
    }
  }
  if (!body) {
    std::string text = "asset not found: " + path;
    if (log_) log_(AssetLogLevel::Error, text);
    return failure(std::move(text));
  }

  AssetResponse response;
  std::string type = guessMimeType(*body, path);
  // Only HTML is rewritten: invalid UTF-8 is replaced, and the body is copied only when that
  // changed something.
  if (type == "text/html") {
    std::string_view raw(reinterpret_cast<const char*>(body->data()), body->size());
    std::string text = utf8Lossy(raw);
    if (text.size() != raw.size() || text != raw) body = Bytes(text.begin(), text.end());
  }
  response.headers = {{"Content-Type", std::move(type)}, {"Access-Control-Allow-Origin", appOrigin_}};
  response.body = std::move(*body);
  return response;
}

AssetResponse AssetServer::failure(std::string text) const {
  AssetResponse response;
  // Every failure, not-found included, answers 500.
  response.status = 500;
  response.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", appOrigin_}};
  response.body.assign(text.begin(), text.end());
  return response;
}

}  // namespace tavrin
