#include "platform/toolkit.h"

#include <cstdlib>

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
bool g_setOpenGl = false;
constexpr const char* kGdkOpenGl = "GDK_GL";
}  // namespace

void SkipOpenGlAtStart() {
    if (std::getenv(kGdkOpenGl)) return;
    g_setOpenGl = setenv(kGdkOpenGl, "disable", 0) == 0;
}

void StartedToolkit() {
    if (g_setOpenGl) unsetenv(kGdkOpenGl);
    g_setOpenGl = false;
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
