#pragma once
// What a benchmark sees of a program's windows from the X server: the map of
// a top-level window by its title, and the moment the program has handled
// everything it was given before a question (a _NET_WM_PING answered).
// Listens on the root window: select SubstructureNotifyMask on it first.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>
#include <functional>
#include <string>

namespace bench {

using WatchClock = std::chrono::steady_clock;

// Reads the X server's events until `seen` takes one or the deadline passes.
inline bool WaitForEvent(Display* x, WatchClock::time_point deadline, const std::function<bool(const XEvent&)>& seen) {
    const int fd = ConnectionNumber(x);
    while (WatchClock::now() < deadline) {
        while (XPending(x) > 0) {
            XEvent event;
            XNextEvent(x, &event);
            if (seen(event)) return true;
        }
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 50);
    }
    return false;
}

// Waits for the X server to map a top-level window titled `title`; the
// window, or None when none comes before the deadline.
inline Window WaitForMap(Display* x, const std::string& title, WatchClock::time_point deadline) {
    Window mapped = None;
    WaitForEvent(x, deadline, [&](const XEvent& event) {
        if (event.type != MapNotify) return false;
        char* name = nullptr;
        const bool ours = XFetchName(x, event.xmap.window, &name) && name && title == name;
        if (name) XFree(name);
        if (ours) mapped = event.xmap.window;
        return ours;
    });
    return mapped;
}

// Asks the window's program whether it is there (_NET_WM_PING, which the
// toolkit answers on the root window from its loop) and waits for the
// answer: it comes once the program has done what it was doing. False when
// none comes before the deadline.
inline bool Answers(Display* x, Window window, WatchClock::time_point deadline) {
    const Atom protocols = XInternAtom(x, "WM_PROTOCOLS", False), ping = XInternAtom(x, "_NET_WM_PING", False);
    static long serial = 0;
    const long asked = ++serial;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(ping);
    event.xclient.data.l[1] = asked;
    event.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(x, window, False, NoEventMask, &event);
    XFlush(x);
    return WaitForEvent(x, deadline, [&](const XEvent& e) {
        return e.type == ClientMessage && e.xclient.message_type == protocols &&
               e.xclient.data.l[0] == static_cast<long>(ping) && e.xclient.data.l[1] == asked;
    });
}

}  // namespace bench
