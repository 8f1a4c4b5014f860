/*
 * Reads and writes of controls by name and property all go to the one store held in g_store, so
 * the outcome depends on which store is installed when the call is made.
 */
#include "core/control_access.h"

#include "core/user.h"

namespace core {
namespace {

ControlStore* g_store = nullptr;

ControlStore& Store() {
    if (!g_store) core::FatalError(0, "\xD6\xB8\xB6\xA8\xB4\xB0\xBF\xDA\xC9\xD0\xCE\xB4\xD4\xD8\xC8\xEB");  // 指定窗口尚未载入
    return *g_store;
}

}  // namespace

// The previous store is handed back so the caller can put it back later, for instance a test
// restoring the window's store.
ControlStore* InstallControlStore(ControlStore* store) {
    ControlStore* previous = g_store;
    g_store = store;
    return previous;
}

bool HasControlStore() { return g_store != nullptr; }

core::Text GetControlText(const core::Text& control, Property property) {
    return Store().Read(control, property);
}

void SetControlText(const core::Text& control, Property property, const core::Text& text) {
    Store().Write(control, property, text);
}

}  // namespace core
