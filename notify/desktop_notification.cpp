#include "notify/desktop_notification.h"

#include <glib-unix.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <utility>

#include "notify/gdbus_handles.h"
#include "platform/library/gio_library.h"

namespace notify {
namespace {

using namespace gdbus;

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kDefaultAction = "default";
// The desktop entry the service may show the program's name and icon from.
constexpr const char* kDesktopEntry = "example.ziventa.Ziventa";
constexpr const char* kIcon = "ziventa";

bool ReadsMarkup(GVariant* capabilities) {
    if (!capabilities) return false;
    GVariantIter* iter = nullptr;
    g_variant_get(capabilities, "(as)", &iter);
    bool markup = false;
    const gchar* name = nullptr;
    while (g_variant_iter_loop(iter, "&s", &name))
        if (g_strcmp0(name, "body-markup") == 0) markup = true;
    g_variant_iter_free(iter);
    return markup;
}

// Notify's arguments (susssasa{sv}i), floating; `replaces`: the id of the one it takes the place of, or 0.
GVariant* NotifyArguments(const Notification& n, bool markup, guint32 replaces) {
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    if (!n.actionLabel.empty()) {
        g_variant_builder_add(&actions, "s", kDefaultAction);
        g_variant_builder_add(&actions, "s", n.actionLabel.c_str());
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(kDesktopEntry));
    // A body the service reads as markup would lose a "<" or "&" of a value.
    char* body = markup ? g_markup_escape_text(n.body.c_str(), -1) : g_strdup(n.body.c_str());
    GVariant* arguments = g_variant_new("(susssasa{sv}i)", "Ziventa", replaces, kIcon, n.summary.c_str(), body, &actions,
                                        &hints, -1);
    g_free(body);
    return arguments;
}

// Whether a signal of the service is about notification `id`, and which.
struct Signal {
    guint32 id = 0;
    bool clicked = false, closed = false;
};
Signal ReadSignal(const gchar* name, GVariant* parameters) {
    Signal s;
    if (g_strcmp0(name, "ActionInvoked") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        const gchar* action = nullptr;
        g_variant_get(parameters, "(u&s)", &s.id, &action);
        s.clicked = g_strcmp0(action, kDefaultAction) == 0;
    } else if (g_strcmp0(name, "NotificationClosed") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        guint32 reason = 0;
        g_variant_get(parameters, "(uu)", &s.id, &reason);
        s.closed = true;
    }
    return s;
}

// The service's signals are subscribed to by the unique name of the process
// that owns it: GLib may drop a signal from a well-known sender name whose
// owner it has not learnt yet (its guard against a spoofed sender), and a
// click in that moment would be lost.
guint Subscribe(GDBusConnection* bus, const std::string& owner, GDBusSignalCallback callback, gpointer data) {
    return Gio().connectionSignalSubscribe(bus, owner.c_str(), kService, nullptr, kPath, nullptr,
                                              G_DBUS_SIGNAL_FLAGS_NONE, callback, data, nullptr);
}

// GetNameOwner's answer: the service's unique name, "" when nobody owns it.
std::string OwnerIn(GVariant* reply) {
    if (!reply) return {};
    const gchar* owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    return owner ? owner : "";
}

// ShowInBackground's one connection, made at its first use and kept for the
// program's life; a subscription for each owner of the service seen; the
// notifications that wait for a click, by owner and id.
struct Background {
    Connection bus;
    bool connecting = false;
    std::map<std::string, guint> subscriptions;
    std::vector<std::pair<Notification, std::function<void()>>> queued;  // while connecting
    std::map<std::pair<std::string, guint32>, std::function<void()>> clicks;
};
Background& TheBackground() {
    static Background& background = *new Background;  // outlives every callback: never destroyed
    return background;
}

void SendQueued();

void BackgroundSignal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* name,
                      GVariant* parameters, gpointer) {
    Background& b = TheBackground();
    const Signal s = ReadSignal(name, parameters);
    const auto waiting = b.clicks.find({sender ? sender : "", s.id});
    if (waiting == b.clicks.end() || (!s.clicked && !s.closed)) return;
    std::function<void()> click = std::move(waiting->second);
    b.clicks.erase(waiting);
    if (s.clicked && click) click();
}

void Connected(GObject*, GAsyncResult* result, gpointer) {
    Background& b = TheBackground();
    b.connecting = false;
    b.bus.reset(Gio().connectionNewForAddressFinish(result, nullptr));
    if (!b.bus) {
        b.queued.clear();  // no bus now; the next notification tries again
        return;
    }
    Gio().connectionSetExitOnClose(b.bus.get(), FALSE);
    SendQueued();
}

// One notification on its way: the service's owner, its capabilities, then Notify.
struct Sending {
    Notification notification;
    std::function<void()> onClick;
    std::string owner;
};

void Notified(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Sending> sending(static_cast<Sending*>(data));
    Variant reply(Gio().connectionCallFinish(reinterpret_cast<GDBusConnection*>(source), result, nullptr));
    if (!reply) return;
    guint32 id = 0;
    g_variant_get(reply.get(), "(u)", &id);
    TheBackground().clicks[{sending->owner, id}] = std::move(sending->onClick);
}

void Capabilities(GObject* source, GAsyncResult* result, gpointer data) {
    Variant reply(Gio().connectionCallFinish(reinterpret_cast<GDBusConnection*>(source), result, nullptr));
    Sending* sending = static_cast<Sending*>(data);
    Gio().connectionCall(reinterpret_cast<GDBusConnection*>(source), sending->owner.c_str(), kPath, kService, "Notify",
                           NotifyArguments(sending->notification, ReadsMarkup(reply.get()), 0), G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NONE, CallTimeoutMs(), nullptr, Notified, sending);
}

void Owned(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Sending> sending(static_cast<Sending*>(data));
    Variant reply(Gio().connectionCallFinish(reinterpret_cast<GDBusConnection*>(source), result, nullptr));
    sending->owner = OwnerIn(reply.get());
    if (sending->owner.empty()) return;  // no service: nothing shown
    Background& b = TheBackground();
    // Subscribed before the notification is sent, so that no click comes before it.
    if (!b.subscriptions.count(sending->owner))
        b.subscriptions[sending->owner] = Subscribe(reinterpret_cast<GDBusConnection*>(source), sending->owner, BackgroundSignal, nullptr);
    Sending* next = sending.release();  // Capabilities, then Notified, own it from here
    Gio().connectionCall(reinterpret_cast<GDBusConnection*>(source), next->owner.c_str(), kPath, kService, "GetCapabilities",
                           nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, CallTimeoutMs(), nullptr,
                           Capabilities, next);
}

void SendQueued() {
    Background& b = TheBackground();
    for (auto& [notification, onClick] : std::exchange(b.queued, {})) {
        auto* sending = new Sending{std::move(notification), std::move(onClick), {}};
        Gio().connectionCall(b.bus.get(), kBus, kBusPath, kBus, "GetNameOwner", g_variant_new("(s)", kService),
                               G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, CallTimeoutMs(), nullptr, Owned, sending);
    }
}

}  // namespace

std::string SessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return {};
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st {};
    if (stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || !platform::Gio()) return {};
    char* escaped = Gio().dbusAddressEscapeValue(socket.c_str());
    std::string address = std::string("unix:path=") + escaped;
    g_free(escaped);
    return address;
}

struct ReplacedNotification::State {
    Context context{g_main_context_new()};
    Connection bus;
    gulong closedHandler = 0;
    bool busGone = false;  // the connection closed under us
    std::string owner;     // the service's unique name when it was last asked
    guint subscription = 0;
    guint32 id = 0;         // the one shown; 0: none
    bool ended = false;     // it was clicked or closed: `outcome` says which
    Outcome outcome = Outcome::TimedOut;
    bool shownAgain = false;  // a Show since the wait's deadline was set
    GMainLoop* loop = nullptr;  // while Wait runs
    const std::function<void()>* onReadable = nullptr;

    void Quit() const {
        if (loop) g_main_loop_quit(loop);
    }
    void Forget() {
        if (bus) {
            if (subscription) Gio().connectionSignalUnsubscribe(bus.get(), subscription);
            if (closedHandler) Gio().signalHandlerDisconnect(bus.get(), closedHandler);
        }
        subscription = 0;
        closedHandler = 0;
        bus.reset();
        owner.clear();
        id = 0;
        busGone = false;
    }
};

ReplacedNotification::ReplacedNotification() : m_state(std::make_unique<State>()) {
    // Before any connection: GDBus calls back on the context that was the default when it was made.
    g_main_context_push_thread_default(m_state->context.get());
}

ReplacedNotification::~ReplacedNotification() {
    m_state->Forget();
    g_main_context_pop_thread_default(m_state->context.get());
}

std::optional<NotShown> ReplacedNotification::Show(const Notification& notification) {
    State& s = *m_state;
    if (s.bus && Gio().connectionIsClosed(s.bus.get())) s.Forget();  // the bus went away; another may be there now
    if (!s.bus) {
        const std::string address = SessionBusAddress();
        if (address.empty() || !platform::Gio()) return NotShown::NoBus;
        // Connecting has no time-out of its own: the caller bounds its whole life.
        s.bus.reset(Gio().connectionNewForAddressSync(address.c_str(), kConnectionFlags, nullptr, nullptr, nullptr));
        if (!s.bus) return NotShown::NoBus;
        Gio().connectionSetExitOnClose(s.bus.get(), FALSE);
        s.closedHandler = Gio().signalConnectData(
            s.bus.get(), "closed", G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer data) {
                State& state = *static_cast<State*>(data);
                state.busGone = true;
                state.Quit();
            }),
            &s, nullptr, GConnectFlags(0));
    }

    Variant owned(Gio().connectionCallSync(s.bus.get(), kBus, kBusPath, kBus, "GetNameOwner",
                                              g_variant_new("(s)", kService), G_VARIANT_TYPE("(s)"),
                                              G_DBUS_CALL_FLAGS_NONE, CallTimeoutMs(), nullptr, nullptr));
    const std::string owner = OwnerIn(owned.get());
    if (owner.empty()) return NotShown::NoService;
    if (owner != s.owner) {
        // Another service (or the same one started again): the id shown before means nothing to it.
        if (s.subscription) Gio().connectionSignalUnsubscribe(s.bus.get(), s.subscription);
        s.owner = owner;
        s.id = 0;
        s.subscription = Subscribe(
            s.bus.get(), owner,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GVariant* parameters,
               gpointer data) {
                State& state = *static_cast<State*>(data);
                const Signal signal = ReadSignal(name, parameters);
                // The close that follows a click may come before the loop returns: the first one counts.
                if (state.id == 0 || signal.id != state.id || (!signal.clicked && !signal.closed) || state.ended) return;
                state.ended = true;
                state.outcome = signal.clicked ? Outcome::Clicked : Outcome::Closed;
                state.Quit();
            },
            &s);
    }

    GError* raw = nullptr;
    Variant capabilities(Gio().connectionCallSync(s.bus.get(), owner.c_str(), kPath, kService, "GetCapabilities",
                                                     nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                                                     CallTimeoutMs(), nullptr, &raw));
    Error capabilitiesError(raw);
    const auto timedOut = [](const GError* error) {
        return g_error_matches(error, Gio().ioErrorQuark(), G_IO_ERROR_TIMED_OUT);
    };
    // Any other failure there is a service that does not know the call: plain text for it.
    if (timedOut(capabilitiesError.get())) return NotShown::NoAnswer;
    raw = nullptr;
    Variant reply(Gio().connectionCallSync(s.bus.get(), owner.c_str(), kPath, kService, "Notify",
                                              NotifyArguments(notification, ReadsMarkup(capabilities.get()), s.id),
                                              G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, CallTimeoutMs(), nullptr,
                                              &raw));
    Error notifyError(raw);
    if (!reply) return timedOut(notifyError.get()) ? NotShown::NoAnswer : NotShown::Refused;
    g_variant_get(reply.get(), "(u)", &s.id);
    s.ended = false;
    s.outcome = Outcome::TimedOut;
    s.shownAgain = true;
    return std::nullopt;
}

Outcome ReplacedNotification::Wait(std::chrono::milliseconds wait, int fd, const std::function<void()>& onReadable) {
    State& s = *m_state;
    if (s.id == 0) return Outcome::NotShown;
    Loop loop(g_main_loop_new(s.context.get(), FALSE));
    s.loop = loop.get();
    s.onReadable = &onReadable;
    GSource* readable = nullptr;
    if (fd >= 0) {
        readable = g_unix_fd_source_new(fd, G_IO_IN);
        g_source_set_callback(readable, G_SOURCE_FUNC(+[](gint, GIOCondition, gpointer data) {
                                  State& state = *static_cast<State*>(data);
                                  (*state.onReadable)();
                                  // A newer one shown: its wait starts now.
                                  if (state.shownAgain) state.Quit();
                                  return gboolean(G_SOURCE_CONTINUE);
                              }),
                              &s, nullptr);
        g_source_attach(readable, s.context.get());
    }
    gint64 deadline = g_get_monotonic_time() + std::chrono::microseconds(wait).count();
    s.shownAgain = false;
    Outcome outcome = Outcome::TimedOut;
    for (;;) {
        if (s.shownAgain) deadline = g_get_monotonic_time() + std::chrono::microseconds(wait).count();
        s.shownAgain = false;
        if (s.ended) {
            outcome = s.outcome;
            break;
        }
        const gint64 left = deadline - g_get_monotonic_time();
        if (s.busGone || Gio().connectionIsClosed(s.bus.get()) || left <= 0) break;
        GSource* timeout = g_timeout_source_new(static_cast<guint>((left + 999) / 1000));
        g_source_set_callback(
            timeout,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop.get(), nullptr);
        g_source_attach(timeout, s.context.get());
        g_main_loop_run(loop.get());
        g_source_destroy(timeout);
        g_source_unref(timeout);
    }
    if (readable) {
        g_source_destroy(readable);
        g_source_unref(readable);
    }
    s.loop = nullptr;
    s.onReadable = nullptr;
    return outcome;
}

void ShowInBackground(const Notification& notification, std::function<void()> onClick) {
    Background& b = TheBackground();
    b.queued.emplace_back(notification, std::move(onClick));
    if (b.bus && !Gio().connectionIsClosed(b.bus.get())) return SendQueued();
    if (b.connecting) return;
    const std::string address = SessionBusAddress();
    if (address.empty() || !platform::Gio()) {
        b.queued.clear();
        return;
    }
    if (b.bus) {  // closed: the bus went away; a new one may be there now
        for (const auto& [owner, subscription] : b.subscriptions) Gio().connectionSignalUnsubscribe(b.bus.get(), subscription);
        b.subscriptions.clear();
        b.bus.reset();
        b.clicks.clear();
    }
    b.connecting = true;
    Gio().connectionNewForAddress(address.c_str(), kConnectionFlags, nullptr, nullptr, Connected, nullptr);
}

}  // namespace notify
