#include "platform/gui/toolkit.h"

#include <cstdlib>
#include <vector>

#include <X11/Xlib.h>
#include <fontconfig/fontconfig.h>
#include <gtk/gtk.h>
#include <wx/stattext.h>

namespace platform {

bool OpenDisplay(int*, char***) {
    // Only a look, with the X library itself: GDK would set up a whole display
    // (its GL probe included) that the toolkit then sets up again.
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return std::getenv("WAYLAND_DISPLAY") != nullptr;
    ::Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}

namespace {

constexpr const char* kGdkOpenGl = "GDK_GL";
constexpr const char* kGtkTheme = "GTK_THEME";

// The environment variables set for the toolkit's start, to be taken back.
std::vector<const char*> g_setForStart;

bool UserHasSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

void SetForStart(const char* variable, const char* value) {
    if (UserHasSet(variable)) return;
    if (setenv(variable, value, 1) == 0) g_setForStart.push_back(variable);
}

}  // namespace

void SkipOpenGlAtStart() {
    SetForStart(kGdkOpenGl, "disable");
}

void StartWithOwnTheme(const char* name, const unsigned char* resource, std::size_t size) {
    if (UserHasSet(kGtkTheme)) return;
    GBytes* bytes = g_bytes_new_static(resource, size);
    GResource* theme = g_resource_new_from_data(bytes, nullptr);
    g_bytes_unref(bytes);
    if (!theme) return;  // the desktop's theme, then
    g_resources_register(theme);  // holds its own reference
    g_resource_unref(theme);
    SetForStart(kGtkTheme, name);
}

void StartedToolkit() {
    // GTK reads its theme's name when it makes its settings, at the first
    // widget: made now, while the name is the program's.
    gtk_settings_get_default();
    for (const char* variable : g_setForStart) unsetenv(variable);
    g_setForStart.clear();
}

void DrawOnOneLineCentredVertically(wxStaticText* label) {
    GtkLabel* gtk = GTK_LABEL(label->GetHandle());
    gtk_label_set_yalign(gtk, 0.5f);
    gtk_label_set_xalign(gtk, 0.0f);
    gtk_label_set_line_wrap(gtk, FALSE);
}

void SetDefaultFont(const char* name) {
    if (GtkSettings* settings = gtk_settings_get_default()) g_object_set(settings, "gtk-font-name", name, nullptr);
}

void AddFontConfiguration(const char8_t* xml) {
    FcConfig* config = FcConfigGetCurrent();
    if (!config) return;
    FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml), FcFalse);
}

}  // namespace platform
