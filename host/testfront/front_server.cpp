/*
 * Serves the loopback front as blocking HTTP on threads of its own. serve() starts an accept
 * thread that gives each connection a session thread, which reads requests, checks the front key
 * and routes them. File and IPC requests become SchemeRequests run on the platform loop through
 * callScheme, which blocks the connection thread on a future; posted messages and page starts are
 * posted to the loop too. The event stream carries scripts from PageEvents to the page. stop()
 * sets stopping under socketsMutex and shuts down the acceptor and every tracked socket, so
 * blocked accept, reads and writes return before the threads are joined.
 */
#include "testfront/front_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <sys/socket.h>

#include <future>
#include <set>
#include <thread>

#include "process/thread_group.h"

#include "bridge/names.h"
#include "bridge/text.h"
#include "text/utf8_text.h"
#include "bridge/z85.h"

namespace tavrin {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using Request = http::request<http::vector_body<std::uint8_t>>;
using Response = http::response<http::vector_body<std::uint8_t>>;

struct FrontServer::Impl {
  LoopbackPlatform& platform;
  std::string key;
  Logger& log;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::uint16_t port = 0;
  std::string origin;
  // Guards scripts and commands, which connection threads read and setScripts or logCommand write.
  std::mutex mutex;
  FrontScripts scripts;
  Json commands = Json::array();
  // Set through /__control/block-ipc; while true, every /__ipc/ connection is dropped unanswered.
  std::atomic<bool> ipcBlocked{false};
  process::ThreadGroup threads;
  std::mutex socketsMutex;
  std::set<int> sockets;  // open connections, so stop() can end them
  // Guarded by socketsMutex; once true, track() refuses new connections and the accept loop
  // returns.
  bool stopping = false;

  // False once the front is stopping: the connection is not served.
  bool track(int fd) {
    // Sharing socketsMutex with stop() means each connection is either tracked before stop() shuts
    // every tracked fd or refused after, so none is missed.
    std::lock_guard lock(socketsMutex);
    if (stopping) return false;
    sockets.insert(fd);
    return true;
  }
  void untrack(int fd) {
    std::lock_guard lock(socketsMutex);
    sockets.erase(fd);
  }

  Impl(LoopbackPlatform& p, std::string k, Logger& l) : platform(p), key(std::move(k)), log(l) {}

  // Each IPC or message command lands here for /__control/calls to report.
  void logCommand(const std::string& road, const std::string& cmd, const Json& payload) {
    std::lock_guard lock(mutex);
    commands.push_back({{"road", road}, {"cmd", cmd}, {"payload", payload}});
  }

  static Response reply(int status, const std::string& type, const std::string& body) {
    // 11 is Beast's encoding of HTTP/1.1.
    Response r{static_cast<http::status>(status), 11};
    r.set(http::field::content_type, type);
    r.body().assign(body.begin(), body.end());
    r.prepare_payload();
    return r;
  }

  // The key comes from the Tavrin-Front-Key header, else from a frontKey query parameter, which is
  // how the shim's EventSource sends it.
  bool authorised(const Request& req) const {
    auto it = req.find("Tavrin-Front-Key");
    std::string given = it == req.end() ? std::string() : std::string(it->value());
    if (given.empty()) {
      const std::string target(req.target());
      const auto q = target.find("frontKey=");
      // q + 9 skips "frontKey="; with no '&' after it, find gives npos and substr takes the rest,
      // so "/__events?frontKey=a%20b" yields "a b".
      if (q != std::string::npos) given = percentDecodeBytes(target.substr(q + 9, target.find('&', q) - (q + 9)));
    }
    return constantTimeEquals(given, key);
  }

  // Runs a scheme handler on the loop; nullopt when it never answers.
  std::optional<SchemeResponse> callScheme(const std::string& scheme, SchemeRequest request) {
    // The destructor answers nullopt when no answer was given; it runs only once every copy of the
    // shared pointer is gone, that is, when the handler dropped respond unused or the loop dropped
    // the task.
    struct Waiter {
      std::promise<std::optional<SchemeResponse>> done;
      std::atomic<bool> answered{false};
      ~Waiter() {
        if (!answered) done.set_value(std::nullopt);
      }
    };
    auto waiter = std::make_shared<Waiter>();
    auto result = waiter->done.get_future();
    platform.loop().post([this, scheme, request = std::move(request), waiter]() mutable {
      const SchemeHandler* handler = platform.scheme(scheme);
      auto respond = [waiter](SchemeResponse r) {
        // exchange lets only the first answer set the promise, so a second call to respond is
        // ignored instead of throwing.
        if (!waiter->answered.exchange(true)) waiter->done.set_value(std::move(r));
      };
      // A scheme with no handler answers 500.
      if (!handler) respond(SchemeResponse{500, {}, {}});
      else (*handler)(std::move(request), "main", respond);
    });
    // Dropping this thread's reference leaves the loop side as sole owner; without it the Waiter
    // could not die before get(), and an unanswered request would block forever.
    waiter.reset();
    return result.get();
  }

  static SchemeRequest toScheme(const Request& req, std::string uri) {
    SchemeRequest r;
    r.method = std::string(req.method_string());
    r.uri = std::move(uri);
    // Names are lower-cased; a name given twice keeps its last value.
    for (const auto& f : req) r.headers[toLower(std::string(f.name_string()))] = std::string(f.value());
    r.body = req.body();
    return r;
  }

  static Response fromScheme(const SchemeResponse& s) {
    Response r{static_cast<http::status>(s.status), 11};
    // insert, unlike set, keeps every header of the same name.
    for (const auto& [k, v] : s.headers) r.insert(k, v);
    r.body() = s.body;
    r.prepare_payload();
    return r;
  }

  // listen() supersedes any earlier stream, so only the newest page stream takes scripts; the
  // page-start notice is then posted to the loop.
  void serveEvents(tcp::socket& socket) {
    const std::uint64_t stream = platform.events().listen();
    platform.loop().post([this] {
      if (const WindowRequest* w = platform.windowRequest("main"))
        if (w->webview.onPageStarted) w->webview.onPageStarted("main");
    });
    boost::system::error_code ec;
    // The head is written by hand and says Connection: close, since the stream ends the
    // connection.
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n";
    asio::write(socket, asio::buffer(head), ec);
    while (!ec) {
      bool superseded = false;
      // Waits up to five seconds; a time-out yields the idle comment frame.
      auto script = platform.events().next(stream, std::chrono::seconds(5), superseded);
      if (superseded) break;
      // A comment line keeps the stream alive and finds closed sockets.
      const std::string frame = script ? "data: " + toJsonText(Json(script->text)) + "\n\n" : ": idle\n\n";
      asio::write(socket, asio::buffer(frame), ec);
      if (!script) continue;
      if (ec) {
        platform.events().giveBack(std::move(*script));  // the next stream of the page takes it
        break;
      }
      // Gone out: the host may hand on the next one.
      if (script->done) script->done();
    }
  }

  // A non-empty body must be JSON; a parse error answers 400 with the parser's message.
  Response control(const Request& req, const std::string& path) {
    Json body = Json::object();
    if (!req.body().empty()) {
      try {
        body = Json::parse(req.body().begin(), req.body().end());
      } catch (const std::exception& e) {
        return reply(400, "text/plain", e.what());
      }
    }
    if (path == "/__control/calls") {
      std::lock_guard lock(mutex);
      return reply(200, "application/json", toJsonText({{"calls", platform.calls().calls()}, {"commands", commands}}));
    }
    if (path == "/__control/clear") {
      platform.calls().clear();
      std::lock_guard lock(mutex);
      commands = Json::array();
      return reply(200, "application/json", "null");
    }
    if (path == "/__control/dialogs") {
      platform.scriptedDialogs().queue(body.value("answers", Json::array()));
      return reply(200, "application/json", "null");
    }
    if (path == "/__control/block-ipc") {
      // A body without "blocked" blocks.
      ipcBlocked = body.value("blocked", true);
      return reply(200, "application/json", "null");
    }
    if (path == "/__control/quit") {
      // Posted, since platform calls belong on the loop thread.
      platform.loop().post([this] { platform.terminate(); });
      return reply(200, "application/json", "null");
    }
    return reply(404, "text/plain", "unknown control " + path);
  }

  // nullopt: answer nothing (the request stays open).
  std::optional<Response> route(const Request& req) {
    const std::string target(req.target());
    // The path ends at the first '?' or '#'; routes compare the path, while IPC and files forward
    // the whole target.
    const std::string path = target.substr(0, target.find_first_of("?#"));
    if (path == "/__scripts") {
      std::lock_guard lock(mutex);
      // "init" joins core and sender into one script, followed by the service scripts and then the
      // front shim.
      Json init = Json::array({scripts.core + scripts.sender});
      for (auto& s : scripts.services) init.push_back(s);
      init.push_back(scripts.front);
      return reply(200, "application/json",
                   toJsonText({{"init", init},
                               {"core", scripts.core},
                               {"sender", scripts.sender},
                               {"services", scripts.services},
                               {"front", scripts.front}}));
    }
    if (path.rfind("/__control/", 0) == 0) return control(req, path);
    if (path.rfind("/__ipc/", 0) == 0) {
      // Seven characters strip "/__ipc/"; "/__ipc/a%3Ab?x=1" logs "a:b" and forwards the IPC
      // endpoint plus "/a%3Ab?x=1".
      const std::string rest = target.substr(7);
      Json payload;
      auto type = req.find(http::field::content_type);
      // Only a non-empty body with a JSON content type is parsed; anything else, or a failed
      // parse, logs a null payload.
      if (type != req.end() && type->value().find("json") != boost::string_view::npos && !req.body().empty()) {
        auto parsed = parseJsonText(std::string_view(reinterpret_cast<const char*>(req.body().data()), req.body().size()));
        if (parsed) payload = std::move(*parsed);
      }
      logCommand("ipc", percentDecodeBytes(rest.substr(0, rest.find_first_of("?#"))), payload);
      auto answer = callScheme(kIpcScheme, toScheme(req, std::string(kIpcEndpoint) + "/" + rest));
      // No answer from the IPC handler keeps the request open rather than failing it.
      if (!answer) return std::nullopt;
      return fromScheme(*answer);
    }
    if (path == "/__message" && req.method() == http::verb::post) {
      const std::string text(req.body().begin(), req.body().end());
      auto parsed = parseJsonText(text);
      const Json msg = parsed ? std::move(*parsed) : Json();
      // Any member may be of any kind here: the message road itself reports a
      // malformed message on the page's console, as in the window.
      const Json* cmd = msg.is_object() && msg.contains("cmd") ? &msg["cmd"] : nullptr;
      const bool textCmd = cmd && cmd->is_string();
      logCommand("message", textCmd ? cmd->get<std::string>() : "",
                 msg.is_object() && msg.contains("payload") ? msg["payload"] : Json());
      auto originIt = req.find(http::field::origin);
      // The page URL comes from the Origin header, else from the front's own origin, with "/"
      // added.
      const std::string pageUrl = originIt == req.end() ? origin + "/" : std::string(originIt->value()) + "/";
      platform.loop().post([this, text, pageUrl] {
        if (const WindowRequest* w = platform.windowRequest("main"))
          if (w->webview.onMessage) w->webview.onMessage("main", pageUrl, text);
      });
      // The message has already gone to the loop; only the reply tells the poster a non-string cmd
      // is wrong.
      if (msg.is_object() && !textCmd) return reply(400, "text/plain", "the message's cmd must be a string");
      return reply(200, "application/json", "null");
    }
    if (req.method() != http::verb::get && req.method() != http::verb::head)
      return reply(405, "text/plain", "the front serves files with GET only");
    auto answer = callScheme(kAppScheme, toScheme(req, origin + target));
    // Unlike IPC, a file request with no answer gets 500.
    if (!answer) return reply(500, "text/plain", "no answer");
    return fromScheme(*answer);
  }

  void session(tcp::socket socket) {
    const int fd = socket.native_handle();
    // A refused socket closes when it goes out of scope on return.
    if (!track(fd)) return;
    serveConnection(socket);
    untrack(fd);
  }

  void serveConnection(tcp::socket& socket) {
    boost::beast::flat_buffer buffer;
    boost::system::error_code ec;
    // Answers are small: send each at once rather than wait for the peer's ACK.
    socket.set_option(tcp::no_delay(true), ec);
    for (;;) {
      http::request_parser<http::vector_body<std::uint8_t>> parser;
      // A body over 512 MiB makes the read fail, which ends the connection.
      parser.body_limit(512u * 1024 * 1024);
      http::read(socket, buffer, parser, ec);
      if (ec) return;
      Request req = parser.release();
      // A wrong key gets 403 and the connection ends, even when the peer asked for keep-alive.
      if (!authorised(req)) {
        auto r = reply(403, "text/plain", "the test front wants its key");
        http::write(socket, r, ec);
        return;
      }
      const std::string target(req.target());
      if (target.rfind("/__ipc/", 0) == 0 && ipcBlocked) return;  // the fetch fails
      if (target.rfind("/__events", 0) == 0) {
        serveEvents(socket);
        return;
      }
      auto response = route(req);
      // Reading until error keeps the peer's request pending; stop()'s shutdown or the peer
      // closing ends it.
      if (!response) {
        // Never answered: hold the connection until the page lets go.
        char sink[256];
        while (!ec) socket.read_some(asio::buffer(sink), ec);
        return;
      }
      // The connection stays open only when the request asked for it.
      response->keep_alive(req.keep_alive());
      http::write(socket, *response, ec);
      if (ec || !req.keep_alive()) return;
    }
  }
};

FrontServer::FrontServer(LoopbackPlatform& platform, std::string frontKey, Logger& log)
    : impl_(std::make_unique<Impl>(platform, std::move(frontKey), log)) {}

FrontServer::~FrontServer() = default;

// Port 0 lets the system pick a free port, read back once bound.
Expected<std::uint16_t> FrontServer::bind() {
  boost::system::error_code ec;
  tcp::endpoint at(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(at.protocol(), ec);
  if (!ec) impl_->acceptor.bind(at, ec);
  if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail("cannot listen on 127.0.0.1: " + ec.message());
  impl_->port = impl_->acceptor.local_endpoint().port();
  // The origin prefixes every file URI and is the fallback page URL for posted messages.
  impl_->origin = "http://127.0.0.1:" + std::to_string(impl_->port);
  return impl_->port;
}

void FrontServer::serve() {
  (void)impl_->threads.start([impl = impl_.get()] {
    for (;;) {
      boost::system::error_code ec;
      tcp::socket socket(impl->io);
      // Blocks until a peer connects or stop() shuts the acceptor down.
      impl->acceptor.accept(socket, ec);
      {
        std::lock_guard lock(impl->socketsMutex);
        // Checked after accept, so the error stop() causes ends the loop instead of being logged.
        if (impl->stopping) return;
      }
      if (ec) {
        impl->log.write("accept failed: " + ec.message());
        continue;
      }
      // The socket is held by a shared pointer so the session task captures a copyable handle.
      auto held = std::make_shared<tcp::socket>(std::move(socket));
      // When the group no longer starts threads, accepting ends too.
      if (!impl->threads.start([impl, held]() mutable { impl->session(std::move(*held)); })) return;
    }
  });
}

// Only the first call shuts things down; later calls just join again.
bool FrontServer::stop(std::chrono::milliseconds wait) {
  {
    std::lock_guard lock(impl_->socketsMutex);
    if (!impl_->stopping) {
      impl_->stopping = true;
      // Wakes the blocked accept and every blocked read or write.
      ::shutdown(impl_->acceptor.native_handle(), SHUT_RDWR);
      for (int fd : impl_->sockets) ::shutdown(fd, SHUT_RDWR);
      // Closing the events supersedes the open stream, so serveEvents leaves its loop.
      impl_->platform.events().close();
    }
  }
  // False when some thread still runs after `wait`; the caller may call again.
  return impl_->threads.joinAll(wait);
}

void FrontServer::setScripts(FrontScripts scripts) {
  std::lock_guard lock(impl_->mutex);
  impl_->scripts = std::move(scripts);
}

}  // namespace tavrin
