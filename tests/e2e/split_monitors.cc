// Splits the X screen into two XRandR monitors, "LEFT" (primary, holding the screen's output) and
// "RIGHT", side by side, and keeps them while it runs: the server drops a client's monitors when
// the client disconnects. Ends on SIGTERM.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

int main() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  Window root = DefaultRootWindow(d);
  const int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
  XRRScreenResources* res = XRRGetScreenResources(d, root);
  const bool has_output = res && res->noutput > 0;
  XRRMonitorInfo* left = XRRAllocateMonitor(d, has_output ? 1 : 0);
  left->name = XInternAtom(d, "LEFT", False);
  left->primary = True;
  left->x = 0;
  left->y = 0;
  left->width = w / 2;
  left->height = h;
  left->mwidth = 254;
  left->mheight = 286;
  if (has_output) left->outputs[0] = res->outputs[0];
  XRRSetMonitor(d, root, left);
  XRRMonitorInfo* right = XRRAllocateMonitor(d, 0);
  right->name = XInternAtom(d, "RIGHT", False);
  right->x = w / 2;
  right->y = 0;
  right->width = w - w / 2;
  right->height = h;
  right->mwidth = 254;
  right->mheight = 286;
  XRRSetMonitor(d, root, right);
  XSync(d, False);
  std::printf("ready\n");
  std::fflush(stdout);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  int sig = 0;
  sigwait(&set, &sig);
  XCloseDisplay(d);
  return 0;
}
