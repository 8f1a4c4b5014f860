#pragma once
// What both ends of the program's D-Bus talk hold: GLib's objects owned by
// unique_ptr, GIO's functions once it is loaded, and how a connection to the
// session bus is made and a call bounded.

#include <memory>

#include "notify/desktop_notification.h"
#include "platform/library/gio_library.h"

namespace notify::gdbus {

template <auto Fn>
struct GFree {
    template <class T>
    void operator()(T* p) const { Fn(p); }
};
// GIO's functions, once an entry point has found it loaded: it is loaded
// before any connection is made, since it is what makes one.
inline const platform::GioFunctions& Gio() { return *platform::Gio(); }

struct Unref {
    void operator()(GDBusConnection* connection) const { Gio().objectUnref(connection); }
};
using Connection = std::unique_ptr<GDBusConnection, Unref>;
using Variant = std::unique_ptr<GVariant, GFree<g_variant_unref>>;
using Error = std::unique_ptr<GError, GFree<g_error_free>>;
using Context = std::unique_ptr<GMainContext, GFree<g_main_context_unref>>;
using Loop = std::unique_ptr<GMainLoop, GFree<g_main_loop_unref>>;

inline constexpr GDBusConnectionFlags kConnectionFlags =
    static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);

// The bus itself, as a peer to call.
inline constexpr const char* kBus = "org.freedesktop.DBus";
inline constexpr const char* kBusPath = "/org/freedesktop/DBus";

inline int CallTimeoutMs() { return static_cast<int>(kCallTimeout.count()); }

}  // namespace notify::gdbus
