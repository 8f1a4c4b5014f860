#include "platform/library/gio_library.h"

#include "platform/library/lazy_library.h"

namespace platform {

const GioFunctions* Gio() {
    static GioFunctions functions;
    static LazyLibrary library("libgio-2.0.so.0", {
        {"g_object_unref", functions.objectUnref},
        {"g_signal_connect_data", functions.signalConnectData},
        {"g_signal_handler_disconnect", functions.signalHandlerDisconnect},
        {"g_proxy_resolver_get_default", functions.proxyResolverGetDefault},
        {"g_proxy_resolver_lookup", functions.proxyResolverLookup},
        {"g_dbus_address_escape_value", functions.dbusAddressEscapeValue},
        {"g_dbus_connection_new_for_address", functions.connectionNewForAddress},
        {"g_dbus_connection_new_for_address_finish", functions.connectionNewForAddressFinish},
        {"g_dbus_connection_new_for_address_sync", functions.connectionNewForAddressSync},
        {"g_dbus_connection_set_exit_on_close", functions.connectionSetExitOnClose},
        {"g_dbus_connection_is_closed", functions.connectionIsClosed},
        {"g_dbus_connection_call", functions.connectionCall},
        {"g_dbus_connection_call_finish", functions.connectionCallFinish},
        {"g_dbus_connection_call_sync", functions.connectionCallSync},
        {"g_dbus_connection_signal_subscribe", functions.connectionSignalSubscribe},
        {"g_dbus_connection_signal_unsubscribe", functions.connectionSignalUnsubscribe},
        {"g_dbus_connection_flush_sync", functions.connectionFlushSync},
        {"g_dbus_connection_register_object", functions.connectionRegisterObject},
        {"g_dbus_connection_unregister_object", functions.connectionUnregisterObject},
        {"g_dbus_node_info_new_for_xml", functions.nodeInfoNewForXml},
        {"g_dbus_node_info_unref", functions.nodeInfoUnref},
        {"g_dbus_method_invocation_return_value", functions.methodInvocationReturnValue},
        {"g_dbus_method_invocation_return_dbus_error", functions.methodInvocationReturnDbusError},
        {"g_io_error_quark", functions.ioErrorQuark},
    });
    return library.Loaded() ? &functions : nullptr;
}

}  // namespace platform
