/*
 * Handles requests that pages make over the IPC scheme. OPTIONS gets a CORS preflight answer, and
 * POST is parsed into a CommandRequest and handed to the Dispatcher, whose Answer becomes the HTTP
 * response. Parsing takes the command from the URL path; the invoke key, origin, callback and
 * error ids from headers; and the payload from the body according to its content type. Failures
 * before dispatch answer with a plain-text 500 carrying the reason. Answers always use status 200,
 * and the response-kind header tells success from error.
 */
#include "bridge/ipc_scheme.h"

#include <charconv>

#include "bridge/names.h"
#include "bridge/text.h"
#include "text/utf8_text.h"

namespace tavrin {

namespace {

// The command: the URL path without its leading "/", percent-decoded.
std::string commandOf(const std::string& uri) {
  std::string rest = uri;
  if (const auto s = rest.find("://"); s != std::string::npos) {
    const auto path = rest.find('/', s + 3);
    rest = path == std::string::npos ? std::string() : rest.substr(path);
  }
  // Query and fragment are cut before decoding, so an encoded "?" in the path stays part of the
  // command.
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  return percentDecodeBytes(rest);
}

// A header that must be present and text.
Expected<std::string> textHeader(const SchemeRequest& r, const std::string& name, const std::string& shown) {
  auto it = r.headers.find(name);
  if (it == r.headers.end()) return fail("missing " + shown + " header");
  if (!isValidUtf8(it->second)) return fail(shown + " header value must be a string");
  return it->second;
}

Expected<std::uint32_t> idHeader(const SchemeRequest& r, const std::string& name, const std::string& shown) {
  auto text = textHeader(r, name, shown);
  if (!text) return fail(text.error());
  std::uint32_t v = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
  // Empty, signed, non-decimal, trailing or larger-than-uint32 text fails the same way.
  if (text->empty() || ec != std::errc() || end != text->data() + text->size())
    return fail(shown + " header value must be a decimal number");
  return v;
}

// "type/subtype" of a Content-Type, lower case; nullopt when it does not parse.
std::optional<std::string> mediaType(const std::string& value) {
  // Parameters after ";" are dropped, e.g. "Application/JSON; charset=utf-8" yields
  // "application/json".
  const std::string type = toLower(trim(value.substr(0, value.find(';'))));
  const auto slash = type.find('/');
  // Both the type and the subtype around the slash must be non-empty.
  if (slash == std::string::npos || slash == 0 || slash + 1 == type.size()) return std::nullopt;
  // Any space, control byte, non-ASCII byte or HTTP separator character makes the value
  // unparseable.
  for (char c : type)
    if (c <= ' ' || c == '(' || c == ')' || c == '<' || c == '>' || c == '@' || c == ',' || c == ':' ||
        c == '\\' || c == '"' || c == '[' || c == ']' || c == '?' || c == '=' || c == '{' || c == '}' ||
        static_cast<unsigned char>(c) > 126)
      return std::nullopt;
  return type;
}

void addCors(SchemeResponse& r) {
  r.headers.emplace_back("Access-Control-Allow-Origin", "*");
  // Exposing the response-kind header lets page script under CORS read whether the answer is an
  // error.
  r.headers.emplace_back("Access-Control-Expose-Headers", kResponseKindHeader);
}

SchemeResponse textResponse(int status, const std::string& text) {
  SchemeResponse r;
  r.status = status;
  r.headers.emplace_back("Content-Type", "text/plain");
  addCors(r);
  r.body.assign(text.begin(), text.end());
  return r;
}

}  // namespace

Expected<CommandRequest> parseIpcRequest(SchemeRequest r) {
  CommandRequest req;
  req.cmd = commandOf(r.uri);
  req.headers = r.headers;

  auto ctHeader = r.headers.find("content-type");
  // A missing Content-Type is treated as raw bytes, while one that is present but malformed fails.
  auto type = ctHeader == r.headers.end() ? std::optional<std::string>("application/octet-stream")
                                          : mediaType(ctHeader->second);
  if (!type) return fail("unknown content type");

  auto key = textHeader(r, kInvokeKeyHeader, "Tavrin-Invoke-Key");
  if (!key) return fail(key.error());
  req.invokeKey = *key;

  auto origin = r.headers.find("origin");
  if (origin == r.headers.end()) return fail("missing Origin header");
  if (!isValidUtf8(origin->second)) return fail("Origin header value must be a string");
  // The origin must be text and must normalize to a non-empty origin.
  if (originOf(origin->second).empty()) return fail("Origin header is not a valid URL");
  req.origin = origin->second;

  auto callback = idHeader(r, kCallbackHeader, "Tavrin-Callback");
  if (!callback) return fail(callback.error());
  auto errorId = idHeader(r, kErrorHeader, "Tavrin-Error");
  if (!errorId) return fail(errorId.error());
  req.callback = *callback;
  req.error = *errorId;

  // Only raw bytes and JSON bodies are accepted; an empty JSON body means no arguments.
  if (*type == "application/octet-stream") {
    req.payload = std::move(r.body);
  } else if (*type == "application/json") {
    if (r.body.empty()) {
      req.payload = Json::object();
    } else {
      auto body = parseJsonText(std::string_view(reinterpret_cast<const char*>(r.body.data()), r.body.size()));
      if (!body) return fail(body.error());
      req.payload = std::move(*body);
    }
  } else {
    return fail("content type " + *type + " is not implemented");
  }
  return req;
}

// Value and Error answers are both sent as their JSON text; only Raw answers carry bytes.
SchemeResponse ipcResponse(Answer answer) {
  SchemeResponse r;
  r.status = 200;
  if (answer.kind == Answer::Kind::Raw) {
    r.headers.emplace_back("Content-Type", "application/octet-stream");
    r.body = std::move(answer.bytes);
  } else {
    r.headers.emplace_back("Content-Type", "application/json");
    const std::string text = toJsonText(answer.json);
    r.body.assign(text.begin(), text.end());
  }
  addCors(r);
  r.headers.emplace_back(kResponseKindHeader, answer.isError() ? "error" : "ok");
  return r;
}

IpcSchemeHandler::IpcSchemeHandler(const Dispatcher& dispatcher, CallerLookup callers)
    : dispatcher_(dispatcher), callers_(std::move(callers)) {}

void IpcSchemeHandler::handle(SchemeRequest request, const std::string& webviewLabel,
                              const SchemeResponder& respond) const {
  const std::string method = request.method;
  // The preflight allows any request header, so the invoke-key and id headers can be sent.
  if (method == "OPTIONS") {
    SchemeResponse r;
    r.status = 200;
    addCors(r);
    r.headers.emplace_back("Access-Control-Allow-Headers", "*");
    respond(std::move(r));
    return;
  }
  if (method != "POST") {
    respond(textResponse(405, "only POST and OPTIONS are allowed"));
    return;
  }
  auto parsed = parseIpcRequest(std::move(request));
  if (!parsed) {
    respond(textResponse(500, parsed.error()));
    return;
  }
  // The caller is looked up only after parsing succeeds, so a malformed request is rejected
  // without a lookup.
  auto caller = callers_(webviewLabel);
  if (!caller) {
    respond(textResponse(500, "failed to acquire webview reference"));
    return;
  }
  // The sink holds its own copy of respond so it can answer after handle returns; a request with a
  // wrong invoke key is dropped by dispatch and gets no response.
  dispatcher_.dispatch(std::move(*parsed), *caller, [respond](Answer a) { respond(ipcResponse(std::move(a))); });
}

}  // namespace tavrin
