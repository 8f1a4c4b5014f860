#include "platform/gui/toolkit.h"

#include <cstdlib>
#include <string>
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

void StartWithOwnTheme(const char* name) {
    if (UserHasSet(kGtkTheme)) return;
    const std::string sheet = std::string("/org/gtk/libgtk/theme/") + name + "/gtk.css";
    if (!g_resources_get_info(sheet.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr, nullptr)) return;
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
