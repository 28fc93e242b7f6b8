// Holds a global grab of one key, as another program would, until SIGTERM: grab_key <keysym name>
// (for example F2). Prints "ready" once the grab is in place.
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <initializer_list>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(argv[1]));
  if (code == 0) return 3;
  for (unsigned mods : {0u, static_cast<unsigned>(LockMask), static_cast<unsigned>(Mod2Mask),
                        static_cast<unsigned>(LockMask | Mod2Mask)})
    XGrabKey(d, code, mods, DefaultRootWindow(d), True, GrabModeAsync, GrabModeAsync);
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
