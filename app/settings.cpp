#include "app/settings.h"

#include <glib.h>
#include <sys/stat.h>

#include <memory>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/sstream.h>
#include <wx/wfstream.h>

namespace app {
namespace {

constexpr const char* kRemember = "/History/RememberLookups";
constexpr off_t kLargestFile = 1 << 20;
wxString g_path;     // the settings file
bool g_ours = false;  // nothing, or a file of settings, stood at the path: it may be written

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
    g_path = SettingsPath(toWrite);
    // Read from the file as a stream and written back whole (Flush): the
    // toolkit's own file handling needs an application object, which the
    // command line has not. Something else than a file of settings at the
    // path (a folder, a pipe that would never end, a file far too large)
    // leaves the defaults.
    struct stat st {};
    wxFileConfig* settings = nullptr;
    const bool exists = stat(g_path.utf8_str(), &st) == 0;
    g_ours = !exists || (S_ISREG(st.st_mode) && st.st_size <= kLargestFile);
    if (exists && g_ours) {
        wxFileInputStream in(g_path);
        if (in.IsOk()) settings = new wxFileConfig(in);
    }
    if (!settings) {
        wxStringInputStream none(wxEmptyString);
        settings = new wxFileConfig(none);
    }
    wxConfigBase::Set(settings);
    wxConfigBase::DontCreateOnDemand();
}

bool RememberLookups() {
    UseSettings();
    return wxConfigBase::Get()->ReadBool(kRemember, true);
}

void SetRememberLookups(bool remember) {
    UseSettings(true);
    wxConfigBase::Get()->Write(kRemember, remember);
    FlushSettings();
}

bool FlushSettings() {
    auto* settings = dynamic_cast<wxFileConfig*>(wxConfigBase::Get(false));
    if (!settings || g_path.empty() || !g_ours) return false;
    wxLogNull quiet;
    wxStringOutputStream text;
    if (!settings->Save(text)) return false;
    const std::string bytes(text.GetString().utf8_str());
    // Written beside it, then put in its place: a crash leaves the old file or the new.
    const std::string path(g_path.utf8_str()), written = path + ".new";
    const int fd = open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(written.c_str(), path.c_str()) == 0;
    if (!ok) unlink(written.c_str());
    return ok;
}

void ReleaseSettings(bool save) {
    if (save) FlushSettings();
    delete wxConfigBase::Set(nullptr);
    g_path.clear();
}

}  // namespace app
