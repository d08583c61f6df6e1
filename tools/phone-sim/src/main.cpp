// phone-sim: a scriptable stand-in for the phone side of the device links.
//   phone-sim [--addr 127.0.0.1] [--port 0] [--behaviour NAME[=JSON]]...
// The first output line is {"event":"listening","address":...,"port":...};
// control commands come one per line on standard input (control.hpp); end of input quits.
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "control.hpp"
#include "phone.hpp"
#include "server.hpp"

namespace net = boost::asio;
using namespace tavrin::sim;

namespace {

struct Options {
  std::string address = "127.0.0.1";
  unsigned short port = 0;
  std::vector<std::pair<std::string, Json>> behaviours;
};

// --behaviour may repeat; each spec is split at the first '=', so the JSON may contain '=', and a
// bare NAME gets an empty object. Bad JSON or a non-numeric port throws, which main turns into
// exit status 1.
Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Consumes the next argument unchecked, so "--addr --port" takes "--port" as the address.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--addr") {
      options.address = value();
    } else if (arg == "--port") {
      options.port = static_cast<unsigned short>(std::stoul(value()));
    } else if (arg == "--behaviour") {
      const std::string spec = value();
      const auto eq = spec.find('=');
      Json config = eq == std::string::npos ? Json::object() : Json::parse(spec.substr(eq + 1));
      options.behaviours.emplace_back(spec.substr(0, eq), std::move(config));
    } else {
      throw std::invalid_argument("unknown option: " + arg);
    }
  }
  return options;
}

void writeReport(const Json& event) {
  // One compact line per event, flushed at once so a reading tool sees it immediately; invalid
  // UTF-8 in strings is replaced instead of throwing.
  std::cout << event.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n' << std::flush;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = parseOptions(argc, argv);
    net::io_context io;
    Phone phone(writeReport, [&io](std::chrono::milliseconds delay, std::function<void()> action) {
      // The wait handler holds the timer's shared_ptr, which keeps the timer alive until it fires.
      auto timer = std::make_shared<net::steady_timer>(io, delay);
      timer->async_wait([timer, action = std::move(action)](const boost::system::error_code& ec) {
        if (!ec) action();
      });
    });
    // Behaviours are enabled before the server starts, so the first connection already sees their
    // handlers.
    for (const auto& [name, config] : options.behaviours) phone.enable(name, config);

    Server server(io, options.address, options.port, phone);
    server.start();
    // Written after start so that the port comes from the started server.
    writeReport({{"event", "listening"}, {"address", options.address}, {"port", server.port()}});

    Control control(phone, [&io] { io.stop(); });
    // The reader thread only posts lines, so handleLine runs on the I/O thread alongside the
    // handlers; at end of input it posts a stop behind the lines already posted.
    std::thread([&io, &control] {
      std::string line;
      while (std::getline(std::cin, line)) net::post(io, [&control, line] { control.handleLine(line); });
      net::post(io, [&io] { io.stop(); });
    }).detach();

    io.run();
    // Flushed by hand because std::_Exit below flushes no streams.
    std::cout.flush();
    std::_Exit(0);  // the input thread may still be blocked reading
  } catch (const std::exception& e) {
    std::cerr << "phone-sim: " << e.what() << '\n';
    return 1;
  }
}
