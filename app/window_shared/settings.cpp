#include "app/window_shared/settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/sstream.h>
#include <wx/wfstream.h>

#include "app/shared/settings_file.h"
#include "core/files.h"
#include "platform/folders/user_folders.h"

namespace app {
namespace {

constexpr const char* kRemember = "/History/RememberLookups";
constexpr const char* kSaveFolder = "/Files/SaveFolder";
constexpr int kLargestScale = 8;
std::string g_path;   // the settings file (UTF-8)
bool g_ours = false;  // nothing, or a file of settings, stood at the path: it may be written

// Writes the settings to their file, in one step (core::ReplaceFile: 0600,
// unchanged bytes left as they are); not when something else than a file of
// settings stands at the path, which is then left alone.
bool FlushSettings() {
    auto* settings = dynamic_cast<wxFileConfig*>(wxConfigBase::Get(false));
    if (!settings || g_path.empty() || !g_ours) return false;
    wxLogNull quiet;
    wxStringOutputStream text;
    if (!settings->Save(text)) return false;
    return core::ReplaceFile(core::Text(g_path), core::ByteSet(std::string(text.GetString().utf8_str())));
}

// An absolute path to a folder that is there.
bool IsFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && path.front() == '/' && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void UseSettings(bool toWrite) {
    if (wxConfigBase::Get(false)) {
        if (toWrite) SettingsPath(true);
        return;
    }
    wxLogNull quiet;  // a file that is not readable leaves the defaults
    g_path = SettingsPath(toWrite);
    // Read from the file as a stream and written back whole (FlushSettings): the
    // toolkit's own file handling needs an application object, which the
    // command line has not. Something else than a file of settings at the
    // path (a folder, a pipe that would never end, a file far too large)
    // leaves the defaults.
    struct stat st {};
    wxFileConfig* settings = nullptr;
    const bool exists = stat(g_path.c_str(), &st) == 0;
    g_ours = !exists || (S_ISREG(st.st_mode) && st.st_size <= kLargestSettingsFile);
    if (exists && g_ours) {
        wxFileInputStream in(wxString::FromUTF8(g_path));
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

std::string SaveFolder() {
    UseSettings();
    const std::string kept(wxConfigBase::Get()->Read(kSaveFolder, wxString()).utf8_str());
    if (IsFolder(kept)) return kept;
    const std::string documents = platform::UserDocumentsFolder();
    return IsFolder(documents) ? documents : platform::HomeFolder();
}

void KeepSaveFolder(const std::string& savedFile) {
    const std::size_t slash = savedFile.rfind('/');
    if (slash == std::string::npos) return;
    UseSettings(true);
    wxConfigBase::Get()->Write(kSaveFolder, wxString::FromUTF8(slash == 0 ? std::string("/") : savedFile.substr(0, slash)));
    FlushSettings();
}

namespace {

// "/Windows/HistoryWindow/Scale2": one group a window and scale.
wxString PlaceGroup(const char* window, int scale) {
    return wxString::Format("/Windows/%s/Scale%d", window, scale);
}

std::optional<KeptPlace> ReadPlace(const wxString& group, int scale) {
    wxConfigBase* settings = wxConfigBase::Get();
    KeptPlace place;
    place.scale = scale;
    long x = 0, y = 0, width = 0, height = 0;
    if (!settings->Read(group + "/x", &x) || !settings->Read(group + "/y", &y) || !settings->Read(group + "/w", &width) ||
        !settings->Read(group + "/h", &height) || width <= 0 || height <= 0 || width > 100'000 || height > 100'000 ||
        std::labs(x) > 100'000 || std::labs(y) > 100'000)
        return std::nullopt;
    place.x = static_cast<int>(x);
    place.y = static_cast<int>(y);
    place.width = static_cast<int>(width);
    place.height = static_cast<int>(height);
    return place;
}

}  // namespace

std::optional<KeptPlace> KeptWindowPlace(const char* window, int scale) {
    UseSettings();
    scale = std::clamp(scale, 1, kLargestScale);
    // This scale's, then the nearest: 2 before 3 for 1, 1 before 3 for 2.
    for (int distance = 0; distance < kLargestScale; ++distance)
        for (int other : {scale - distance, scale + distance})
            if (other >= 1 && other <= kLargestScale)
                if (auto place = ReadPlace(PlaceGroup(window, other), other)) return place;
    // Where earlier versions kept it (the toolkit's own persistence), at scale 1.
    return ReadPlace(wxString::Format("/Persistent_Options/Window/%s", window), 1);
}

void KeepWindowPlace(const char* window, const KeptPlace& place) {
    UseSettings(true);
    const wxString group = PlaceGroup(window, std::clamp(place.scale, 1, kLargestScale));
    wxConfigBase* settings = wxConfigBase::Get();
    settings->Write(group + "/x", place.x);
    settings->Write(group + "/y", place.y);
    settings->Write(group + "/w", place.width);
    settings->Write(group + "/h", place.height);
}

int KeptNumber(const char* key, int fallback, int least, int most) {
    UseSettings();
    long kept = 0;
    if (!wxConfigBase::Get()->Read(key, &kept) || kept < least || kept > most) return fallback;
    return static_cast<int>(kept);
}

void KeepNumber(const char* key, int value) {
    UseSettings(true);
    wxConfigBase::Get()->Write(key, value);
}

void ReleaseSettings(bool save) {
    if (save) FlushSettings();
    delete wxConfigBase::Set(nullptr);
    g_path.clear();
}

}  // namespace app
