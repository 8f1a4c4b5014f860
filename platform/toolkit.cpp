#include "platform/toolkit.h"

#include <fontconfig/fontconfig.h>
#include <gtk/gtk.h>
#include <wx/stattext.h>

namespace platform {

bool OpenDisplay(int* argc, char*** argv) {
    gtk_disable_setlocale();  // the program sets up its locale itself
    return gtk_init_check(argc, argv);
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
