// The X server as the latency benchmark needs it: the windows of a process, the
// pixels of a screen region, and input sent through XTest as if from a person.
// One object per connection; not for use from more than one thread.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace latency {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct WindowPlace {
  Window id = 0;
  Rect rect;  // the client area, in root coordinates
};

class X11Screen {
 public:
  // Fails with a message naming what is missing (display, XTest).
  static std::optional<X11Screen> open(std::string& error);
  X11Screen(X11Screen&& other) noexcept;
  X11Screen& operator=(X11Screen&&) = delete;
  ~X11Screen();

  Rect rootSize() const;
  // Whether grabs go through MIT-SHM (else plain XGetImage, slower).
  bool usesShm() const { return shm_; }
  // The largest viewable window whose _NET_WM_PID is `pid`.
  std::optional<WindowPlace> locate(unsigned long pid);
  // Asks the window manager to make `window` the active one (and raise it).
  void activate(Window window);
  void move(Window window, int x, int y);

  // Copies the pixels of `region` (root coordinates) into `out`; false and a message
  // when the server refuses (e.g. a region off the screen).
  bool grab(const Rect& region, std::vector<std::uint8_t>& out, std::string& error);

  void pointerTo(int x, int y);
  void button(unsigned button, bool press);
  // False when the key name is unknown.
  bool key(const std::string& name, bool press);
  // Sends what is queued and waits until the server has handled it.
  void sync();

 private:
  explicit X11Screen(Display* display);
  bool grabShm(const Rect& region, std::vector<std::uint8_t>& out);
  void dropShm();

  Display* display_ = nullptr;
  Window root_ = 0;
  bool shm_ = false;
  XShmSegmentInfo segment_{};
  XImage* shmImage_ = nullptr;
  Rect shmSize_;
};

}  // namespace latency
