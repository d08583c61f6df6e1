// Xlib, MIT-SHM and XTest behind X11Screen; the only file that talks to the server.
#include "x11_screen.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>
#include <utility>

namespace latency {
namespace {

// Xlib reports protocol errors through a process-wide handler; a window that goes
// away during a walk of the tree is expected, so errors are noted, not fatal.
int lastErrorCode = 0;
int noteError(Display*, XErrorEvent* event) {
  lastErrorCode = event->error_code;
  return 0;
}

std::optional<unsigned long> cardinal(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) !=
          Success ||
      !data)
    return std::nullopt;
  std::optional<unsigned long> value;
  if (type == XA_CARDINAL && format == 32 && count == 1) value = *reinterpret_cast<unsigned long*>(data);
  XFree(data);
  return value;
}

void collect(Display* display, Window window, Atom pidAtom, unsigned long pid, Window root, std::optional<WindowPlace>& best) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable &&
      cardinal(display, window, pidAtom) == pid) {
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
    const long area = long(attributes.width) * attributes.height;
    if (!best || area > long(best->rect.width) * best->rect.height)
      best = WindowPlace{window, Rect{x, y, attributes.width, attributes.height}};
  }
  Window rootReturn = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count)) return;
  for (unsigned int i = 0; i < count; ++i) collect(display, children[i], pidAtom, pid, root, best);
  if (children) XFree(children);
}

}  // namespace

std::optional<X11Screen> X11Screen::open(std::string& error) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    error = "cannot open the X display (DISPLAY is not set or the server refuses)";
    return std::nullopt;
  }
  int event = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event, &errorBase, &major, &minor)) {
    XCloseDisplay(display);
    error = "the X server has no XTest extension";
    return std::nullopt;
  }
  XSetErrorHandler(noteError);
  return X11Screen(display);
}

X11Screen::X11Screen(Display* display) : display_(display), root_(DefaultRootWindow(display)) {
  shm_ = XShmQueryExtension(display_);
}

X11Screen::X11Screen(X11Screen&& other) noexcept
    : display_(std::exchange(other.display_, nullptr)),
      root_(other.root_),
      shm_(other.shm_),
      segment_(other.segment_),
      shmImage_(std::exchange(other.shmImage_, nullptr)),
      shmSize_(other.shmSize_) {}

X11Screen::~X11Screen() {
  if (!display_) return;
  dropShm();
  XCloseDisplay(display_);
}

Rect X11Screen::rootSize() const {
  const int screen = DefaultScreen(display_);
  return Rect{0, 0, DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
}

std::optional<WindowPlace> X11Screen::locate(unsigned long pid) {
  const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", True);
  if (pidAtom == None) return std::nullopt;
  std::optional<WindowPlace> best;
  collect(display_, root_, pidAtom, pid, root_, best);
  return best;
}

void X11Screen::activate(Window window) {
  // A window manager that says it is there takes the request; without one, focus directly.
  const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", True);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool managed = check != None &&
                       XGetWindowProperty(display_, root_, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                                          &data) == Success &&
                       count == 1;
  if (data) XFree(data);
  if (managed) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager: obeyed without focus-stealing checks
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  } else {
    XRaiseWindow(display_, window);
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
  }
  sync();
}

void X11Screen::move(Window window, int x, int y) {
  XMoveWindow(display_, window, x, y);
  sync();
}

void X11Screen::dropShm() {
  if (!shmImage_) return;
  XShmDetach(display_, &segment_);
  XDestroyImage(shmImage_);
  shmdt(segment_.shmaddr);
  shmImage_ = nullptr;
}

bool X11Screen::grabShm(const Rect& region, std::vector<std::uint8_t>& out) {
  if (!shmImage_ || shmSize_.width != region.width || shmSize_.height != region.height) {
    dropShm();
    const int screen = DefaultScreen(display_);
    XImage* image = XShmCreateImage(display_, DefaultVisual(display_, screen), DefaultDepth(display_, screen), ZPixmap,
                                    nullptr, &segment_, region.width, region.height);
    if (!image) return false;
    segment_.shmid = shmget(IPC_PRIVATE, std::size_t(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
    if (segment_.shmid < 0) {
      XDestroyImage(image);
      return false;
    }
    segment_.shmaddr = image->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    segment_.readOnly = False;
    lastErrorCode = 0;
    const bool attached = XShmAttach(display_, &segment_);
    XSync(display_, False);
    shmctl(segment_.shmid, IPC_RMID, nullptr);  // freed once both sides detach
    if (!attached || lastErrorCode) {
      shmdt(segment_.shmaddr);
      XDestroyImage(image);
      return false;
    }
    shmImage_ = image;
    shmSize_ = region;
  }
  lastErrorCode = 0;
  if (!XShmGetImage(display_, root_, shmImage_, region.x, region.y, AllPlanes) || lastErrorCode) return false;
  const auto* data = reinterpret_cast<const std::uint8_t*>(shmImage_->data);
  out.assign(data, data + std::size_t(shmImage_->bytes_per_line) * shmImage_->height);
  return true;
}

bool X11Screen::grab(const Rect& region, std::vector<std::uint8_t>& out, std::string& error) {
  if (region.width <= 0 || region.height <= 0) {
    error = "empty region";
    return false;
  }
  if (shm_ && grabShm(region, out)) return true;
  shm_ = false;  // a server that refused once is asked the plain way from then on
  lastErrorCode = 0;
  XImage* image = XGetImage(display_, root_, region.x, region.y, unsigned(region.width), unsigned(region.height),
                            AllPlanes, ZPixmap);
  if (!image) {
    error = "the server gave no pixels for " + std::to_string(region.width) + "x" + std::to_string(region.height) + "+" +
            std::to_string(region.x) + "+" + std::to_string(region.y) + " (X error " + std::to_string(lastErrorCode) + ")";
    return false;
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(image->data);
  out.assign(data, data + std::size_t(image->bytes_per_line) * image->height);
  XDestroyImage(image);
  return true;
}

void X11Screen::pointerTo(int x, int y) { XTestFakeMotionEvent(display_, -1, x, y, CurrentTime); }

void X11Screen::button(unsigned button, bool press) { XTestFakeButtonEvent(display_, button, press, CurrentTime); }

bool X11Screen::key(const std::string& name, bool press) {
  const KeySym symbol = XStringToKeysym(name.c_str());
  if (symbol == NoSymbol) return false;
  const KeyCode code = XKeysymToKeycode(display_, symbol);
  if (code == 0) return false;
  XTestFakeKeyEvent(display_, code, press, CurrentTime);
  return true;
}

void X11Screen::sync() { XSync(display_, False); }

}  // namespace latency
