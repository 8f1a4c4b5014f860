#include "app/main_window_created.h"

#include <glib.h>

#include "app/external_functions.h"
#include "app/program_resources.h"
#include "core/files.h"

namespace app {
namespace {

core::ByteSet Carried(const char* path) { return core::ByteSet(ProgramResource(path)); }

}  // namespace

std::string SkinFolder() {
    // The data folder as the XDG rules give it: $XDG_DATA_HOME, else
    // ~/.local/share. A relative $XDG_DATA_HOME is no folder of the rules'.
    const char* data = g_get_user_data_dir();
    gchar* folder = g_path_is_absolute(data) ? g_build_filename(data, "ziventa", nullptr)
                                             : g_build_filename(g_get_home_dir(), ".local", "share", "ziventa", nullptr);
    // Folders made here (and those above it that are missing) are the user's alone.
    g_mkdir_with_parents(folder, 0700);
    std::string path = folder;
    g_free(folder);
    return path;
}

void MainWindowCreated() {
    const std::string folder = SkinFolder();
    const std::string library = folder + "/Skin.so";
    const std::string skin = folder + "/Default.skin";
    // Replaced, never rewritten in place: another running instance has the
    // library mapped. Whether the writes worked shows when the library loads.
    core::ReplaceFile(core::Text(library), Carried("/ziventa/Skin.so"));
    core::ReplaceFile(core::Text(skin), Carried("/ziventa/Default.skin"));
    CallExternal<int(const char*, const char*)>(ExternalFunctionRow(library, "AttachSkin"), skin.c_str(), "");
}

}  // namespace app
