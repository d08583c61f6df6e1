// The WebSocket side: accepts connections on /wsApp and /wsSys and hands them to the Phone.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "phone.hpp"

namespace tavrin::sim {

class Server {
 public:
  // Binds and listens; throws boost::system::system_error when the address cannot be bound.
  Server(boost::asio::io_context& io, const std::string& address, unsigned short port, Phone& phone);
  unsigned short port() const;
  void start();

 private:
  void acceptNext();

  boost::asio::io_context& io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  Phone& phone_;
  int nextId_ = 1;
};

}  // namespace tavrin::sim
