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
    : display_(std::exchange(other.display_, nullptr)), root_(other.root_), shm_(other.shm_) {
  for (int i = 0; i < 2; ++i) slots_[i] = std::exchange(other.slots_[i], Slot{});
}

X11Screen::~X11Screen() {
  if (!display_) return;
  for (Slot& slot : slots_) drop(slot);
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

void X11Screen::drop(Slot& slot) {
  if (!slot.image) return;
  if (slot.shared) {
    XShmDetach(display_, &slot.segment);
    XDestroyImage(slot.image);
    shmdt(slot.segment.shmaddr);
  } else {
    XDestroyImage(slot.image);
  }
  slot = Slot{};
}

bool X11Screen::grabShm(const Rect& region, Slot& slot) {
  if (!slot.shared || slot.size.width != region.width || slot.size.height != region.height) {
    drop(slot);
    const int screen = DefaultScreen(display_);
    XImage* image = XShmCreateImage(display_, DefaultVisual(display_, screen), DefaultDepth(display_, screen), ZPixmap,
                                    nullptr, &slot.segment, region.width, region.height);
    if (!image) return false;
    slot.segment.shmid = shmget(IPC_PRIVATE, std::size_t(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
    if (slot.segment.shmid < 0) {
      XDestroyImage(image);
      return false;
    }
    slot.segment.shmaddr = image->data = static_cast<char*>(shmat(slot.segment.shmid, nullptr, 0));
    slot.segment.readOnly = False;
    lastErrorCode = 0;
    const bool attached = XShmAttach(display_, &slot.segment);
    XSync(display_, False);
    shmctl(slot.segment.shmid, IPC_RMID, nullptr);  // freed once both sides detach
    if (!attached || lastErrorCode) {
      shmdt(slot.segment.shmaddr);
      XDestroyImage(image);
      slot = Slot{};
      return false;
    }
    slot.image = image;
    slot.shared = true;
    slot.size = region;
  }
  lastErrorCode = 0;
  return XShmGetImage(display_, root_, slot.image, region.x, region.y, AllPlanes) && !lastErrorCode;
}

std::optional<Pixels> X11Screen::grab(const Rect& region, int slotIndex, std::string& error) {
  if (region.width <= 0 || region.height <= 0) {
    error = "empty region";
    return std::nullopt;
  }
  Slot& slot = slots_[slotIndex & 1];
  const bool shared = shm_ && grabShm(region, slot);
  if (!shared) {
    shm_ = false;  // a server that refused once is asked the plain way from then on
    drop(slot);
    lastErrorCode = 0;
    slot.image = XGetImage(display_, root_, region.x, region.y, unsigned(region.width), unsigned(region.height),
                           AllPlanes, ZPixmap);
    if (!slot.image) {
      error = "the server gave no pixels for " + std::to_string(region.width) + "x" + std::to_string(region.height) +
              "+" + std::to_string(region.x) + "+" + std::to_string(region.y) + " (X error " +
              std::to_string(lastErrorCode) + ")";
      return std::nullopt;
    }
    slot.size = region;
  }
  const XImage* image = slot.image;
  return Pixels{reinterpret_cast<const std::uint8_t*>(image->data), image->bytes_per_line, image->width, image->height,
                image->bits_per_pixel / 8};
}

void X11Screen::tap(int x, int y) {
  pointerTo(x, y);
  button(1, true);
  button(1, false);
  sync();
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
