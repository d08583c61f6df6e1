// A program for the shell tests: runs the steps named by its arguments in order.
//   out:HEX err:HEX      write bytes to stdout / stderr
//   trickle:HEX          write stdout one byte at a time, 5 ms apart
//   lines:N              print N lines "line <i>"
//   bulk-err:N           write N bytes to stderr before anything else is read
//   sleep:MS  exit:CODE  cat (stdin to stdout)  pid  cwd  env:NAME  sigpipe  fds
//   grandchild:MS        leave a child behind that holds the pipes for MS
//   pdeathsig            the signal it gets when its parent dies (0: none)
#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::string fromHex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

void writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::exit(70);
    done += static_cast<std::size_t>(n);
  }
}

void sleepMs(long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string step = argv[i];
    const auto colon = step.find(':');
    const std::string op = step.substr(0, colon);
    const std::string value = colon == std::string::npos ? "" : step.substr(colon + 1);
    if (op == "out") {
      writeAll(1, fromHex(value));
    } else if (op == "err") {
      writeAll(2, fromHex(value));
    } else if (op == "trickle") {
      for (char c : fromHex(value)) {
        writeAll(1, std::string(1, c));
        sleepMs(5);
      }
    } else if (op == "lines") {
      std::string text;
      const long n = std::stol(value);
      for (long k = 0; k < n; ++k) text += "line " + std::to_string(k) + "\n";
      writeAll(1, text);
    } else if (op == "bulk-err") {
      writeAll(2, std::string(std::stoul(value), 'e'));
    } else if (op == "sleep") {
      sleepMs(std::stol(value));
    } else if (op == "exit") {
      return std::atoi(value.c_str());
    } else if (op == "cat") {
      char buf[4096];
      ssize_t n;
      while ((n = ::read(0, buf, sizeof buf)) > 0) writeAll(1, std::string(buf, static_cast<std::size_t>(n)));
    } else if (op == "pid") {
      writeAll(1, std::to_string(::getpid()));
    } else if (op == "cwd") {
      char buf[4096];
      writeAll(1, std::string(::getcwd(buf, sizeof buf) ? buf : "?"));
    } else if (op == "env") {
      const char* v = std::getenv(value.c_str());
      writeAll(1, v ? v : "<unset>");
    } else if (op == "sigpipe") {
      struct sigaction sa {};
      ::sigaction(SIGPIPE, nullptr, &sa);
      writeAll(1, sa.sa_handler == SIG_IGN ? "ignored" : "default");
    } else if (op == "fds") {
      int count = 0;
      if (DIR* d = ::opendir("/proc/self/fd")) {
        while (dirent* e = ::readdir(d)) {
          if (e->d_name[0] != '.' && std::atoi(e->d_name) > 2 && std::atoi(e->d_name) != ::dirfd(d)) ++count;
        }
        ::closedir(d);
      }
      writeAll(1, std::to_string(count));
    } else if (op == "pdeathsig") {
      int sig = -1;
      ::prctl(PR_GET_PDEATHSIG, &sig);
      writeAll(1, std::to_string(sig));
    } else if (op == "grandchild") {
      if (::fork() == 0) {
        sleepMs(std::stol(value));
        _exit(0);
      }
    } else {
      std::fprintf(stderr, "unknown step %s\n", step.c_str());
      return 64;
    }
  }
  return 0;
}
