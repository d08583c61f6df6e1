/*
 * Accepts TCP connections and turns each into a Session. The Session reads one HTTP upgrade
 * request, maps its path to a link, completes the WebSocket handshake and attaches to the Phone.
 * From then on a read loop feeds binary messages through a FrameReader into Phone::received, while
 * every send goes through a queue written one message at a time. A Session stays alive only
 * through the shared pointers held by its pending handlers, and one that attached detaches once
 * when its read loop ends.
 */
#include "server.hpp"

#include <deque>
#include <memory>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace tavrin::sim {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Caps a frame body for the FrameReader; the WebSocket message limit allows 16 bytes beyond it.
constexpr std::uint32_t kMaxFrameBody = 256u * 1024 * 1024;

// One WebSocket connection: a read loop feeding the Phone and an ordered write queue.
class Session final : public Channel, public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Phone& phone, int id) : ws_(std::move(socket)), phone_(phone), id_(id) {}

  // The request is read on the bare TCP stream, and the handler's copy of self keeps the session
  // alive until it runs.
  void start() {
    http::async_read(ws_.next_layer(), buffer_, request_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRequest(ec); });
  }

  Link link() const override { return link_; }
  int id() const override { return id_; }

  // Every send is queued, and dropped while the connection is not open.
  void sendBinary(Bytes message) override { enqueue(Outgoing{Outgoing::Binary, std::move(message), {}, 0}); }
  void sendText(std::string message) override {
    enqueue(Outgoing{Outgoing::Text, toBytes(message), {}, 0});
  }
  void close(std::uint16_t code, std::string reason) override {
    enqueue(Outgoing{Outgoing::Close, {}, std::move(reason), code});
  }
  void abort() override {
    // The reason is set first so the read loop's failure reports it. Closing with linger zero
    // resets the connection instead of closing it normally, and queued messages, except one being
    // written, are discarded.
    endReason_ = "aborted by the phone";
    dropQueued();
    beast::error_code ec;
    auto& socket = beast::get_lowest_layer(ws_).socket();
    socket.set_option(net::socket_base::linger(true, 0), ec);
    socket.close(ec);
  }

 private:
  struct Outgoing {
    enum Kind { Binary, Text, Close } kind;
    Bytes data;
    std::string reason;
    std::uint16_t code;
  };

  void onRequest(beast::error_code ec) {
    if (ec) return;  // a peer that never finished its request
    const auto link = linkFromPath(std::string_view(request_.target().data(), request_.target().size()));
    // A request that is not an upgrade, or whose path names no link, gets a 404 and never
    // attaches.
    if (!websocket::is_upgrade(request_) || !link) {
      rejectRequest();
      return;
    }
    link_ = *link;
    // The TCP stream's own timer is turned off; the WebSocket timeouts set next limit the
    // handshake to 30 seconds, with no idle timeout and no keep-alive pings.
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout timeouts{std::chrono::seconds(30), websocket::stream_base::none(), false};
    ws_.set_option(timeouts);
    ws_.read_message_max(std::size_t{kMaxFrameBody} + 16);
    // With automatic fragmentation off, each queued message goes out as one WebSocket frame, so
    // the sizes cut by cutMessages reach the peer unchanged.
    ws_.auto_fragment(false);
    ws_.async_accept(request_, [self = shared_from_this()](beast::error_code e) { self->onAccept(e); });
  }

  void rejectRequest() {
    // The response is shared with the write handler so it outlives the async write; afterwards the
    // socket is shut down both ways, with errors ignored.
    auto response = std::make_shared<http::response<http::string_body>>(http::status::not_found, request_.version());
    response->set(http::field::content_type, "text/plain");
    response->body() = "only /wsApp and /wsSys\n";
    response->prepare_payload();
    http::async_write(ws_.next_layer(), *response,
                      [self = shared_from_this(), response](beast::error_code, std::size_t) {
                        beast::error_code ignored;
                        self->ws_.next_layer().socket().shutdown(tcp::socket::shutdown_both, ignored);
                      });
  }

  void onAccept(beast::error_code ec) {
    if (ec) {
      phone_.report({{"event", "error"}, {"message", "websocket handshake failed: " + ec.message()}});
      return;
    }
    // open_ is set before attach because enqueue drops messages while it is false; any message
    // sent during attach is queued rather than lost.
    open_ = true;
    phone_.attach(shared_from_this());
    readNext();
  }

  void readNext() {
    ws_.async_read(readBuffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
  }

  void onRead(beast::error_code ec) {
    if (ec) {
      // A reason set by abort or by a queued close wins; otherwise a close from the peer reads
      // "closed by the tool", and other errors give their message.
      finish(!endReason_.empty() ? endReason_ : ec == websocket::error::closed ? "closed by the tool" : ec.message());
      return;
    }
    const auto data = readBuffer_.cdata();
    const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(data.data()), data.size());
    // Text messages are only reported, never parsed as frames.
    if (ws_.got_text()) {
      phone_.receivedText(*this, toText(bytes));
    } else if (!broken_) {
      // Bytes accumulate across messages, so a frame may span several messages and one message may
      // hold several frames; the loop hands over each complete one.
      reader_.append(bytes);
      try {
        const auto self = shared_from_this();
        while (auto frame = reader_.next()) phone_.received(self, *frame);
      } catch (const std::exception& e) {
        phone_.report({{"event", "error"}, {"link", linkName(link_)}, {"message", std::string("broken stream: ") + e.what()}});
        // Once broken, later binary messages are ignored, a protocol-error close is queued, and
        // reading goes on so the close handshake can finish.
        broken_ = true;
        readBuffer_.consume(readBuffer_.size());
        close(websocket::close_code::protocol_error, "broken stream");
        readNext();
        return;
      }
    }
    readBuffer_.consume(readBuffer_.size());
    readNext();
  }

  void finish(const std::string& reason) {
    // Runs at most once per session; open_ false then makes enqueue and writeNext stop.
    if (!open_) return;
    open_ = false;
    dropQueued();
    phone_.detach(*this, reason);
  }

  // Keeps the message being written: its bytes must outlive the write in flight.
  void dropQueued() {
    queue_.erase(writing_ && !queue_.empty() ? std::next(queue_.begin()) : queue_.begin(), queue_.end());
  }

  void enqueue(Outgoing item) {
    if (!open_) return;
    queue_.push_back(std::move(item));
    // Only one write may be in flight on the stream, so a new item starts writing only when none
    // is running, and the completion handler picks up the rest.
    if (!writing_) writeNext();
  }

  void writeNext() {
    if (queue_.empty() || !open_) {
      writing_ = false;
      return;
    }
    writing_ = true;
    Outgoing& item = queue_.front();
    auto self = shared_from_this();
    if (item.kind == Outgoing::Close) {
      // A queued close ends the queue: when it completes the queue is cleared and nothing queued
      // later is sent. endReason_ makes the read loop report the phone as the closer.
      endReason_ = "closed by the phone";
      ws_.async_close(websocket::close_reason(static_cast<websocket::close_code>(item.code), item.reason),
                      [self](beast::error_code) {
                        self->writing_ = false;
                        self->queue_.clear();
                      });
      return;
    }
    // The message type is set per item, just before its write.
    ws_.binary(item.kind == Outgoing::Binary);
    ws_.async_write(net::buffer(item.data), [self](beast::error_code ec, std::size_t) {
      if (ec) {
        self->writing_ = false;
        self->queue_.clear();
        // A failed write drops everything queued. operation_aborted, as after abort closes the
        // socket, is not reported.
        if (ec != net::error::operation_aborted)
          self->phone_.report({{"event", "error"}, {"link", linkName(self->link_)}, {"message", "write failed: " + ec.message()}});
        return;
      }
      // The front is popped only after its write completes, since the write reads item.data in
      // place.
      if (!self->queue_.empty()) self->queue_.pop_front();
      self->writeNext();
    });
  }

  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  beast::flat_buffer readBuffer_;
  http::request<http::string_body> request_;
  Phone& phone_;
  int id_;
  Link link_ = Link::App;
  FrameReader reader_{kMaxFrameBody};
  std::deque<Outgoing> queue_;
  bool writing_ = false;
  bool open_ = false;
  bool broken_ = false;
  std::string endReason_;
};

}  // namespace

Server::Server(net::io_context& io, const std::string& address, unsigned short port, Phone& phone)
    : io_(io), acceptor_(io), phone_(phone) {
  const tcp::endpoint endpoint(net::ip::make_address(address), port);
  acceptor_.open(endpoint.protocol());
  // reuse_address lets the port be bound again while an earlier socket on it is still closing.
  acceptor_.set_option(net::socket_base::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen();
}

// Reads the bound port, which gives the system-chosen port when 0 was requested.
unsigned short Server::port() const { return acceptor_.local_endpoint().port(); }

void Server::start() { acceptNext(); }

void Server::acceptNext() {
  acceptor_.async_accept(io_, [this](beast::error_code ec, tcp::socket socket) {
    if (ec) {
      phone_.report({{"event", "error"}, {"message", "accept failed: " + ec.message()}});
      // Only operation_aborted, as when the acceptor is closed, stops the accept loop; other
      // errors are reported and accepting goes on.
      if (ec == net::error::operation_aborted) return;
    } else {
      beast::error_code ignored;
      // Turning off Nagle's algorithm sends small messages at once instead of holding them back.
      socket.set_option(tcp::no_delay(true), ignored);
      // The new session is owned only by the shared pointers in its own handlers, and each
      // accepted socket takes the next id from nextId_.
      std::make_shared<Session>(std::move(socket), phone_, nextId_++)->start();
    }
    acceptNext();
  });
}

}  // namespace tavrin::sim
