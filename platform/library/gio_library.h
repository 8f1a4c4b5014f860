#pragma once
// GIO (the session bus, the desktop's proxy setting), loaded when a run first
// asks the desktop something rather than at start: with GObject, GModule,
// libmount, libblkid, SELinux and the rest under it, it is some ten libraries
// that every start would map and relocate for a lookup that never needs them.
// GLib itself, which the folders need, is linked as usual. The types and
// constants are GIO's headers'; its functions are reached through Gio().

#include <gio/gio.h>

namespace platform {

struct GioFunctions {
    decltype(&g_object_unref) objectUnref = nullptr;
    decltype(&g_signal_connect_data) signalConnectData = nullptr;
    decltype(&g_signal_handler_disconnect) signalHandlerDisconnect = nullptr;
    decltype(&g_proxy_resolver_get_default) proxyResolverGetDefault = nullptr;
    decltype(&g_proxy_resolver_lookup) proxyResolverLookup = nullptr;
    decltype(&g_dbus_address_escape_value) dbusAddressEscapeValue = nullptr;
    decltype(&g_dbus_connection_new_for_address) connectionNewForAddress = nullptr;
    decltype(&g_dbus_connection_new_for_address_finish) connectionNewForAddressFinish = nullptr;
    decltype(&g_dbus_connection_new_for_address_sync) connectionNewForAddressSync = nullptr;
    decltype(&g_dbus_connection_set_exit_on_close) connectionSetExitOnClose = nullptr;
    decltype(&g_dbus_connection_is_closed) connectionIsClosed = nullptr;
    decltype(&g_dbus_connection_call) connectionCall = nullptr;
    decltype(&g_dbus_connection_call_finish) connectionCallFinish = nullptr;
    decltype(&g_dbus_connection_call_sync) connectionCallSync = nullptr;
    decltype(&g_dbus_connection_signal_subscribe) connectionSignalSubscribe = nullptr;
    decltype(&g_dbus_connection_signal_unsubscribe) connectionSignalUnsubscribe = nullptr;
    decltype(&g_dbus_connection_flush_sync) connectionFlushSync = nullptr;
    decltype(&g_dbus_connection_register_object) connectionRegisterObject = nullptr;
    decltype(&g_dbus_connection_unregister_object) connectionUnregisterObject = nullptr;
    decltype(&g_dbus_node_info_new_for_xml) nodeInfoNewForXml = nullptr;
    decltype(&g_dbus_node_info_unref) nodeInfoUnref = nullptr;
    decltype(&g_dbus_method_invocation_return_value) methodInvocationReturnValue = nullptr;
    decltype(&g_dbus_method_invocation_return_dbus_error) methodInvocationReturnDbusError = nullptr;
    decltype(&g_io_error_quark) ioErrorQuark = nullptr;
};

// GIO's functions, loaded at the first call (any thread); null when the
// library or one of them cannot be found: then the desktop is not asked.
const GioFunctions* Gio();

}  // namespace platform
