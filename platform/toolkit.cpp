#include "platform/toolkit.h"

#include <fontconfig/fontconfig.h>
#include <gtk/gtk.h>
#include <wx/stattext.h>

namespace platform {

bool OpenDisplay(int*, char***) {
    // Only a look: GTK itself is set up later by the toolkit, which also keeps
    // GTK from setting the locale; set up here, GTK would warn about that.
    GdkDisplay* display = gdk_display_open(nullptr);
    if (!display) return false;
    gdk_display_close(display);
    return true;
}

void DrawOnOneLineCentredVertically(wxStaticText* label) {
    GtkLabel* gtk = GTK_LABEL(label->GetHandle());
    gtk_label_set_yalign(gtk, 0.5f);
    gtk_label_set_xalign(gtk, 0.0f);
    gtk_label_set_line_wrap(gtk, FALSE);
}

void AddFontConfiguration(const char8_t* xml) {
    FcConfig* config = FcConfigGetCurrent();
    if (!config) return;
    FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml), FcFalse);
}

}  // namespace platform
