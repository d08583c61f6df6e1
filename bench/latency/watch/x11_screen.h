// The X server as the latency benchmark needs it: the windows of a process, the
// pixels of a screen region, and input sent through XTest as if from a person.
// One object per connection; not for use from more than one thread.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <optional>
#include <string>

#include "frame_diff.h"

namespace latency {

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

  // Grabs `region` (root coordinates) into buffer `slot` (0 or 1) and answers its
  // pixels, valid until that slot's next grab; nothing and a message when the server
  // refuses (e.g. a region off the screen). Two slots: the last grab and the new one.
  std::optional<Pixels> grab(const Rect& region, int slot, std::string& error);
  // Pointer moved to (x, y), then a button 1 press and release.
  void tap(int x, int y);

  void pointerTo(int x, int y);
  void button(unsigned button, bool press);
  // False when the key name is unknown.
  bool key(const std::string& name, bool press);
  // Sends what is queued and waits until the server has handled it.
  void sync();

 private:
  struct Slot {
    XImage* image = nullptr;
    bool shared = false;
    XShmSegmentInfo segment{};
    Rect size;
  };

  explicit X11Screen(Display* display);
  bool grabShm(const Rect& region, Slot& slot);
  void drop(Slot& slot);

  Display* display_ = nullptr;
  Window root_ = 0;
  bool shm_ = false;
  Slot slots_[2];
};

}  // namespace latency
