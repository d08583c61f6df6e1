// Answers the web view's requests on the application's own scheme from the
// embedded files. A pure function of the request URI; both the GTK scheme
// handler and the loopback test front call it, from any thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/asset_provider.h"

namespace tavrin {

struct AssetResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // in sending order
  Bytes body;

  // The value of the first header named `name` (exact case), or "".
  [[nodiscard]] std::string_view header(std::string_view name) const;
};

enum class AssetLogLevel { Debug, Error };
using AssetLog = std::function<void(AssetLogLevel, std::string_view)>;

// The request path (after the origin, the query and the fragment are cut,
// one trailing "/" dropped, percent escapes decoded, one leading "/"
// dropped); empty becomes "index.html".
[[nodiscard]] std::string assetRequestPath(std::string_view uri, std::string_view appOrigin);

// The table key for a request path: "/" + its components joined with "/"
// ("/" and "\" separate; empty and "." components vanish; ".." stays).
[[nodiscard]] std::string assetKeyForPath(std::string_view path);

class AssetServer {
 public:
  // `appOrigin` is the scheme and host the web view loads the pages from
  // (no trailing "/"); it is cut from request URIs and sent back as
  // Access-Control-Allow-Origin. `log` receives the fallback notes and the
  // errors; it may be empty.
  AssetServer(const AssetProvider& provider, std::string appOrigin, AssetLog log = {});

  // One response for one request URI: status 200 with Content-Type and
  // Access-Control-Allow-Origin and the file's bytes, or status 500 with a
  // plain-text error ("asset not found: " + path).
  [[nodiscard]] AssetResponse respond(std::string_view uri) const;

  [[nodiscard]] const std::string& appOrigin() const { return appOrigin_; }

 private:
  [[nodiscard]] AssetResponse respondOrThrow(std::string_view uri) const;
  [[nodiscard]] AssetResponse failure(std::string text) const;

  const AssetProvider& provider_;
  std::string appOrigin_;
  AssetLog log_;
};

}  // namespace tavrin
