// repaint-watch: one real input on the X screen, then the times at which named
// screen regions change, until the screen has been quiet for a while.
//
//   repaint-watch [--hover MS] [--quiet MS] [--limit MS] [--button N]
//                 (--click X,Y | --drag X1,Y1,X2,Y2)
//                 --region NAME,X,Y,W,H ... [--dump DIR]
//
// The pointer goes to the start point first and rests there --hover ms (hover
// effects and tooltips settle before the clock starts). The clock starts at the
// button release (a click fires there). Every damage rectangle on the root window
// that meets a region makes the region be read back; a change of its pixels is a
// repaint at the time of that damage. Prints one JSON line:
//   {"regions":{"NAME":{"changes":[ms,...],"pixels":[n,...],"damaged":n}},"quietAfter":ms}
// With --dump, each region is also written as DIR/NAME-K.ppm at each change (K from 1;
// 0 is the region before the input).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define MAX_REGIONS 16
#define MAX_CHANGES 256

typedef struct {
  char name[64];
  int x, y, w, h;
  XImage *last;
  int damaged;
  int dirty;
  int changes;
  double at[MAX_CHANGES];
  long pixels[MAX_CHANGES];
} Watched;

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static void sleep_ms(double ms) {
  struct timespec ts = {(time_t)(ms / 1e3), (long)((ms - (time_t)(ms / 1e3) * 1e3) * 1e6)};
  nanosleep(&ts, NULL);
}

static const char *dump_dir = NULL;

static void dump(const Watched *r, XImage *img, int k) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s-%d.ppm", dump_dir, r->name, k);
  FILE *f = fopen(path, "wb");
  if (!f) {
    fprintf(stderr, "repaint-watch: cannot write %s\n", path);
    exit(1);
  }
  fprintf(f, "P6\n%d %d\n255\n", r->w, r->h);
  for (int y = 0; y < r->h; y++) {
    for (int x = 0; x < r->w; x++) {
      unsigned long px = XGetPixel(img, x, y);
      unsigned char rgb[3] = {(unsigned char)(px >> 16), (unsigned char)(px >> 8), (unsigned char)px};
      fwrite(rgb, 1, 3, f);
    }
  }
  fclose(f);
}

// Reads the region back; answers how many of its pixels differ from the last reading
// (all of them the first time), and writes it out as change K when dumping.
static long read_region(Display *dpy, Window root, Watched *r, int k) {
  XImage *img = XGetImage(dpy, root, r->x, r->y, (unsigned)r->w, (unsigned)r->h, AllPlanes, ZPixmap);
  if (!img) {
    fprintf(stderr, "repaint-watch: XGetImage failed for %s\n", r->name);
    exit(1);
  }
  long changed = 0;
  if (!r->last) changed = (long)r->w * r->h;
  else if (img->bits_per_pixel == 32)
    for (int y = 0; y < r->h; y++) {
      const uint32_t *a = (const uint32_t *)(img->data + (size_t)y * img->bytes_per_line);
      const uint32_t *b = (const uint32_t *)(r->last->data + (size_t)y * r->last->bytes_per_line);
      for (int x = 0; x < r->w; x++) changed += (a[x] & 0xffffff) != (b[x] & 0xffffff);
    }
  else
    for (int y = 0; y < r->h; y++)
      for (int x = 0; x < r->w; x++) changed += XGetPixel(img, x, y) != XGetPixel(r->last, x, y);
  if (dump_dir && changed) dump(r, img, k);
  if (r->last && !changed) {
    XDestroyImage(img);
    return 0;
  }
  if (r->last) XDestroyImage(r->last);
  r->last = img;
  return changed;
}

static int meets(const Watched *r, int x, int y, int w, int h) {
  return x < r->x + r->w && r->x < x + w && y < r->y + r->h && r->y < y + h;
}

static void usage(void) {
  fprintf(stderr, "usage: repaint-watch [--hover MS] [--quiet MS] [--limit MS] [--button N] "
                  "(--click X,Y | --drag X1,Y1,X2,Y2) --region NAME,X,Y,W,H ...\n");
  exit(2);
}

int main(int argc, char **argv) {
  Watched regions[MAX_REGIONS];
  int nregions = 0;
  double hover = 600, quiet = 1000, limit = 10000;
  int button = 1, drag = 0;
  int x1 = -1, y1 = -1, x2 = -1, y2 = -1;
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i];
    const char *v = i + 1 < argc ? argv[i + 1] : NULL;
    if (!v) usage();
    if (!strcmp(a, "--hover")) hover = atof(v);
    else if (!strcmp(a, "--quiet")) quiet = atof(v);
    else if (!strcmp(a, "--limit")) limit = atof(v);
    else if (!strcmp(a, "--button")) button = atoi(v);
    else if (!strcmp(a, "--dump")) dump_dir = v;
    else if (!strcmp(a, "--click")) {
      if (sscanf(v, "%d,%d", &x1, &y1) != 2) usage();
    } else if (!strcmp(a, "--drag")) {
      if (sscanf(v, "%d,%d,%d,%d", &x1, &y1, &x2, &y2) != 4) usage();
      drag = 1;
    } else if (!strcmp(a, "--region")) {
      if (nregions == MAX_REGIONS) usage();
      Watched *r = &regions[nregions];
      memset(r, 0, sizeof *r);
      const char *comma = strchr(v, ',');
      if (!comma || comma - v >= (long)sizeof r->name) usage();
      memcpy(r->name, v, (size_t)(comma - v));
      if (sscanf(comma + 1, "%d,%d,%d,%d", &r->x, &r->y, &r->w, &r->h) != 4 || r->w <= 0 || r->h <= 0) usage();
      nregions++;
    } else usage();
    i++;
  }
  if (x1 < 0 || nregions == 0) usage();

  Display *dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "repaint-watch: no display\n");
    return 1;
  }
  int ev_base, err_base, xt_ev, xt_err, major, minor;
  if (!XDamageQueryExtension(dpy, &ev_base, &err_base) || !XTestQueryExtension(dpy, &xt_ev, &xt_err, &major, &minor)) {
    fprintf(stderr, "repaint-watch: the X server lacks DAMAGE or XTEST\n");
    return 1;
  }
  Window root = DefaultRootWindow(dpy);
  int sw = DisplayWidth(dpy, DefaultScreen(dpy)), sh = DisplayHeight(dpy, DefaultScreen(dpy));
  for (int i = 0; i < nregions; i++) {
    Watched *r = &regions[i];
    if (r->x < 0) { r->w += r->x; r->x = 0; }
    if (r->y < 0) { r->h += r->y; r->y = 0; }
    if (r->x + r->w > sw) r->w = sw - r->x;
    if (r->y + r->h > sh) r->h = sh - r->y;
    if (r->w <= 0 || r->h <= 0) {
      fprintf(stderr, "repaint-watch: region %s is off the screen\n", r->name);
      return 1;
    }
  }

  XTestFakeMotionEvent(dpy, -1, x1, y1, 0);
  XSync(dpy, False);
  sleep_ms(hover);

  Damage damage = XDamageCreate(dpy, root, XDamageReportRawRectangles);
  XSync(dpy, False);
  for (int i = 0; i < nregions; i++) read_region(dpy, root, &regions[i], 0);

  XTestFakeButtonEvent(dpy, (unsigned)button, True, 0);
  if (drag) {
    XFlush(dpy);
    for (int s = 1; s <= 8; s++) {
      sleep_ms(15);
      XTestFakeMotionEvent(dpy, -1, x1 + (x2 - x1) * s / 8, y1 + (y2 - y1) * s / 8, 0);
      XFlush(dpy);
    }
    sleep_ms(15);
  }
  XTestFakeButtonEvent(dpy, (unsigned)button, False, 0);
  XFlush(dpy);
  double t0 = now_ms();
  double last = t0;

  struct pollfd pfd = {ConnectionNumber(dpy), POLLIN, 0};
  for (;;) {
    double t = now_ms();
    if (t - last >= quiet || t - t0 >= limit) break;
    if (!XPending(dpy)) {
      double wait = quiet - (t - last);
      if (wait > limit - (t - t0)) wait = limit - (t - t0);
      poll(&pfd, 1, wait < 1 ? 1 : (int)wait);
      continue;
    }
    double at = now_ms() - t0;
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type != ev_base + XDamageNotify) continue;
      XDamageNotifyEvent *d = (XDamageNotifyEvent *)&ev;
      for (int i = 0; i < nregions; i++) {
        if (meets(&regions[i], d->area.x, d->area.y, d->area.width, d->area.height)) {
          regions[i].dirty = 1;
          regions[i].damaged++;
        }
      }
    }
    XDamageSubtract(dpy, damage, None, None);
    for (int i = 0; i < nregions; i++) {
      Watched *r = &regions[i];
      if (!r->dirty) continue;
      r->dirty = 0;
      long changed = read_region(dpy, root, r, r->changes + 1);
      if (changed) {
        if (r->changes < MAX_CHANGES) {
          r->at[r->changes] = at;
          r->pixels[r->changes++] = changed;
        }
        last = now_ms();
      }
    }
  }

  printf("{\"regions\":{");
  for (int i = 0; i < nregions; i++) {
    Watched *r = &regions[i];
    printf("%s\"%s\":{\"changes\":[", i ? "," : "", r->name);
    for (int k = 0; k < r->changes; k++) printf("%s%.1f", k ? "," : "", r->at[k]);
    printf("],\"pixels\":[");
    for (int k = 0; k < r->changes; k++) printf("%s%ld", k ? "," : "", r->pixels[k]);
    printf("],\"damaged\":%d}", r->damaged);
  }
  printf("},\"quietAfter\":%.0f}\n", quiet);
  XDamageDestroy(dpy, damage);
  XCloseDisplay(dpy);
  return 0;
}
