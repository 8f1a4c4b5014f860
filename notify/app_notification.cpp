#include "notify/app_notification.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "notify/gdbus_handles.h"
#include "platform/library/gio_library.h"

namespace notify {
namespace {

using namespace gdbus;

constexpr const char* kDesktop = "org.gtk.Notifications";
constexpr const char* kDesktopPath = "/org/gtk/Notifications";
constexpr const char* kApplication = "org.freedesktop.Application";
// The desktop entry's own action ([Desktop Action history]), which takes no parameter.
constexpr const char* kMenuHistoryAction = "history";

// RequestName's flag and answers, as the bus defines them.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1, kAlreadyOwner = 4;

// The interface D-Bus activated programs answer (freedesktop.org's Desktop
// Entry rules, "D-Bus Activation"): GDBus refuses a
// call whose arguments are not of these types before it reaches us.
constexpr const char* kApplicationXml =
    "<node><interface name='org.freedesktop.Application'>"
    "<method name='Activate'><arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "<method name='Open'><arg type='as' name='uris' direction='in'/>"
    "<arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "<method name='ActivateAction'><arg type='s' name='action_name' direction='in'/>"
    "<arg type='av' name='parameter' direction='in'/><arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "</interface></node>";

struct NodeUnref {
    void operator()(GDBusNodeInfo* node) const { Gio().nodeInfoUnref(node); }
};
using Node = std::unique_ptr<GDBusNodeInfo, NodeUnref>;

// A connection of its own to the session bus; null when there is none.
Connection SessionBus() {
    const std::string address = SessionBusAddress();
    if (address.empty() || !platform::Gio()) return nullptr;
    // Connecting has no time-out of its own: the caller bounds its whole life.
    Connection bus(Gio().connectionNewForAddressSync(address.c_str(), kConnectionFlags, nullptr, nullptr, nullptr));
    if (bus) Gio().connectionSetExitOnClose(bus.get(), FALSE);
    return bus;
}

// A call to the bus itself; null when it failed.
Variant AskBus(GDBusConnection* bus, const char* method, GVariant* arguments, const char* replyType) {
    return Variant(Gio().connectionCallSync(bus, kBus, kBusPath, kBus, method, arguments, G_VARIANT_TYPE(replyType),
                                            G_DBUS_CALL_FLAGS_NONE, CallTimeoutMs(), nullptr, nullptr));
}

bool Activatable(GDBusConnection* bus) {
    const Variant names = AskBus(bus, "ListActivatableNames", nullptr, "(as)");
    if (!names) return false;
    GVariantIter* iter = nullptr;
    g_variant_get(names.get(), "(as)", &iter);
    bool found = false;
    const gchar* name = nullptr;
    while (g_variant_iter_loop(iter, "&s", &name))
        if (g_strcmp0(name, kAppId) == 0) found = true;
    g_variant_iter_free(iter);
    return found;
}

// The numbers a click asks for, when `parameter` (the `av` of ActivateAction)
// is one `as` of numbers a command line takes; false otherwise.
bool ReadNumbers(GVariant* parameter, std::vector<std::string>& numbers) {
    if (g_variant_n_children(parameter) != 1) return false;
    const Variant boxed(g_variant_get_child_value(parameter, 0));
    const Variant list(g_variant_get_variant(boxed.get()));
    if (!g_variant_is_of_type(list.get(), G_VARIANT_TYPE_STRING_ARRAY) || g_variant_n_children(list.get()) > kMostNumbers)
        return false;
    numbers.clear();
    for (gsize i = 0; i < g_variant_n_children(list.get()); ++i) {
        gsize length = 0;
        const Variant item(g_variant_get_child_value(list.get(), i));
        const gchar* number = g_variant_get_string(item.get(), &length);
        // A D-Bus string is UTF-8 without a NUL already; an empty one would be no number at all.
        if (length == 0 || length > kLongestNumber) return false;
        numbers.emplace_back(number, length);
    }
    return true;
}

// What a call of org.freedesktop.Application asks; Nothing when it is not understood.
Activation ReadCall(const gchar* method, GVariant* parameters) {
    Activation asked;
    if (g_strcmp0(method, "Activate") == 0 || g_strcmp0(method, "Open") == 0) {
        asked.asked = Activation::Asked::Window;
    } else if (g_strcmp0(method, "ActivateAction") == 0) {
        const gchar* action = nullptr;
        GVariant* raw = nullptr;
        g_variant_get(parameters, "(&s@ava{sv})", &action, &raw, nullptr);
        const Variant parameter(raw);
        if (g_strcmp0(action, kShowHistoryAction) == 0 && ReadNumbers(parameter.get(), asked.numbers))
            asked.asked = Activation::Asked::History;
        else if (g_strcmp0(action, kMenuHistoryAction) == 0 && g_variant_n_children(parameter.get()) == 0)
            asked.asked = Activation::Asked::History;
    }
    return asked;
}

// The activated program's state while it waits for the first call.
struct Awaiting {
    GMainLoop* loop = nullptr;
    bool called = false;
    Activation asked;
};

}  // namespace

bool ShowAsAppNotification(const Notification& notification, const std::vector<std::string>& numbers) {
    const Connection bus = SessionBus();
    if (!bus) return false;
    const Variant owned = AskBus(bus.get(), "NameHasOwner", g_variant_new("(s)", kDesktop), "(b)");
    gboolean hasOwner = FALSE;
    if (owned) g_variant_get(owned.get(), "(b)", &hasOwner);
    // Without activation a click would start nothing: the waiter's way keeps one process for it.
    if (!hasOwner || !Activatable(bus.get())) return false;

    GVariantBuilder targets;
    g_variant_builder_init(&targets, G_VARIANT_TYPE_STRING_ARRAY);
    for (std::size_t i = 0; i < std::min(numbers.size(), kMostNumbers); ++i)
        g_variant_builder_add(&targets, "s", numbers[i].c_str());
    GVariantBuilder fields;
    g_variant_builder_init(&fields, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&fields, "{sv}", "title", g_variant_new_string(notification.summary.c_str()));
    g_variant_builder_add(&fields, "{sv}", "body", g_variant_new_string(notification.body.c_str()));
    const std::string action = std::string("app.") + kShowHistoryAction;
    g_variant_builder_add(&fields, "{sv}", "default-action", g_variant_new_string(action.c_str()));
    g_variant_builder_add(&fields, "{sv}", "default-action-target", g_variant_builder_end(&targets));
    const Variant reply(Gio().connectionCallSync(bus.get(), kDesktop, kDesktopPath, kDesktop, "AddNotification",
                                                 g_variant_new("(ssa{sv})", kAppId, kChangesId, &fields),
                                                 G_VARIANT_TYPE_UNIT, G_DBUS_CALL_FLAGS_NONE, CallTimeoutMs(), nullptr,
                                                 nullptr));
    return reply != nullptr;
}

Activation AwaitActivation(std::chrono::milliseconds wait) {
    if (!platform::Gio()) return {};
    Node node(Gio().nodeInfoNewForXml(kApplicationXml, nullptr));
    if (!node) return {};
    // Before the connection: GDBus calls back on the context that was the default when it was made.
    const Context context(g_main_context_new());
    g_main_context_push_thread_default(context.get());
    Awaiting awaiting;
    {
        const Connection bus = SessionBus();
        const Loop loop(g_main_loop_new(context.get(), FALSE));
        awaiting.loop = loop.get();
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
               GDBusMethodInvocation* invocation, gpointer data) {
                Awaiting& state = *static_cast<Awaiting*>(data);
                if (state.called) {  // one call is all this process answers; a later one goes to the next
                    Gio().methodInvocationReturnDbusError(invocation, "org.freedesktop.DBus.Error.Failed",
                                                          "ending");
                    return;
                }
                state.called = true;
                state.asked = ReadCall(method, parameters);
                if (state.asked.asked == Activation::Asked::Nothing)
                    Gio().methodInvocationReturnDbusError(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                                                          "no such action, or not its parameter");
                else
                    Gio().methodInvocationReturnValue(invocation, nullptr);
                g_main_loop_quit(state.loop);
            },
            nullptr, nullptr, {}};
        const guint registration =
            bus ? Gio().connectionRegisterObject(bus.get(), kAppPath, node->interfaces[0], &vtable, &awaiting, nullptr,
                                                 nullptr)
                : 0;
        // Exported before the name is taken: the call the bus queued for us comes at once after.
        guint32 owned = 0;
        if (registration) {
            const Variant reply =
                AskBus(bus.get(), "RequestName", g_variant_new("(su)", kAppId, kDoNotQueue), "(u)");
            if (reply) g_variant_get(reply.get(), "(u)", &owned);
        }
        if (owned == kPrimaryOwner || owned == kAlreadyOwner) {
            GSource* timeout = g_timeout_source_new(static_cast<guint>(wait.count()));
            g_source_set_callback(
                timeout,
                [](gpointer loop) {
                    g_main_loop_quit(static_cast<GMainLoop*>(loop));
                    return G_SOURCE_REMOVE;
                },
                loop.get(), nullptr);
            g_source_attach(timeout, context.get());
            g_main_loop_run(loop.get());
            g_source_destroy(timeout);
            g_source_unref(timeout);
            // The reply on its way out before the caller execs or ends.
            Gio().connectionFlushSync(bus.get(), nullptr, nullptr);
        }
        if (registration) Gio().connectionUnregisterObject(bus.get(), registration);
    }
    g_main_context_pop_thread_default(context.get());
    return awaiting.called ? awaiting.asked : Activation{};
}

}  // namespace notify
