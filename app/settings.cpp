#include "app/settings.h"

#include <glib.h>
#include <sys/stat.h>

#include <memory>

#include <wx/fileconf.h>
#include <wx/log.h>

namespace app {
namespace {

constexpr const char* kRemember = "/History/RememberLookups";
constexpr off_t kLargestFile = 1 << 20;

wxString SettingsPath(bool makeFolder) {
    const char* config = g_get_user_config_dir();
    gchar* folder = g_path_is_absolute(config) ? g_build_filename(config, "ziventa", nullptr)
                                               : g_build_filename(g_get_home_dir(), ".config", "ziventa", nullptr);
    if (makeFolder) g_mkdir_with_parents(folder, 0700);
    wxString path = wxString::FromUTF8(folder) + "/ziventa.conf";
    g_free(folder);
    return path;
}

}  // namespace

void UseSettings(bool toWrite) {
    if (wxConfigBase::Get(false)) {
        if (toWrite) SettingsPath(true);
        return;
    }
    wxLogNull quiet;  // a file that is not readable leaves the defaults
    const wxString path = SettingsPath(toWrite);
    // Something else than a file of settings at the path (a folder, a pipe
    // that would never end, a file far too large): the defaults, kept in memory.
    struct stat st {};
    const bool usable = stat(path.utf8_str(), &st) != 0 || (S_ISREG(st.st_mode) && st.st_size <= kLargestFile);
    auto* file = usable ? new wxFileConfig("ziventa", wxEmptyString, path, wxEmptyString, wxCONFIG_USE_LOCAL_FILE)
                        : new wxFileConfig(wxEmptyString, wxEmptyString, wxEmptyString, wxEmptyString, 0);
    file->SetUmask(0077);
    wxConfigBase::Set(file);
    wxConfigBase::DontCreateOnDemand();
}

bool RememberLookups() {
    UseSettings();
    return wxConfigBase::Get()->ReadBool(kRemember, true);
}

void SetRememberLookups(bool remember) {
    UseSettings(true);
    wxLogNull quiet;
    wxConfigBase::Get()->Write(kRemember, remember);
    wxConfigBase::Get()->Flush();
}

void ReleaseSettings() {
    wxLogNull quiet;  // a file that cannot be written keeps nothing, and says nothing at the end
    delete wxConfigBase::Set(nullptr);
}

}  // namespace app
