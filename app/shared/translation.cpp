#include "app/shared/translation.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include <wx/filename.h>
#include <wx/utils.h>
#include <wx/translation.h>

#include "core/translation.h"

namespace app {
namespace {

std::string g_language;

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Where the catalogs are looked for, first to last: the folder tests name
// (ZIVENTA_LOCALEDIR: a build's own catalogs, or made up for a test); the
// installed tree beside the program (bin/../share/locale), wherever it was
// unpacked; the folder it was built for.
std::vector<std::string> CatalogFolders() {
    std::vector<std::string> folders;
    if (std::string tests = Environment("ZIVENTA_LOCALEDIR"); !tests.empty()) folders.push_back(tests);
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string program(self, static_cast<std::size_t>(n));
        program.erase(program.rfind('/') + 1);
        folders.push_back(program + "../share/locale");
    }
    folders.push_back(ZIVENTA_LOCALEDIR);
    return folders;
}

bool HasCatalog(const std::vector<std::string>& folders, const std::string& language) {
    for (const std::string& folder : folders)
        if (access((folder + "/" + language + "/LC_MESSAGES/ziventa.mo").c_str(), R_OK) == 0) return true;
    return false;
}

// "zh_CN.UTF-8@x" -> "zh_CN"; the Chinese of Singapore is written as the
// mainland's, of Hong Kong and Macao as Taiwan's.
std::string Language(std::string tag) {
    tag = tag.substr(0, tag.find_first_of(".@"));
    if (tag == "zh_SG") return "zh_CN";
    if (tag == "zh_HK" || tag == "zh_MO") return "zh_TW";
    return tag;
}

// The first language of the user's with a catalog; empty for English (the
// texts as written) or when none has one.
std::string ChosenLanguage(const std::vector<std::string>& folders) {
    std::string locale = Environment("LC_ALL");
    if (locale.empty()) locale = Environment("LC_MESSAGES");
    if (locale.empty()) locale = Environment("LANG");
    std::vector<std::string> wanted;
    // As gettext: LANGUAGE says nothing to a program running in the plain C
    // locale, whose ASCII could not show the translations; C.UTF-8 can.
    if (!locale.empty() && locale != "C" && locale != "POSIX") {
        const std::string list = Environment("LANGUAGE");
        for (std::size_t start = 0; start < list.size();) {
            const std::size_t end = std::min(list.find(':', start), list.size());
            if (end > start) wanted.push_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
    wanted.push_back(locale);
    for (const std::string& tag : wanted) {
        const std::string language = Language(tag);
        if (language.empty() || language == "C" || language == "POSIX") continue;
        if (language == "en" || language.rfind("en_", 0) == 0) return {};  // the texts as written
        if (HasCatalog(folders, language)) return language;
        const std::string bare = language.substr(0, language.find('_'));  // "de_AT" -> "de"
        if (bare != language && HasCatalog(folders, bare)) return bare;
    }
    return {};
}

// The catalogs of the folders, first found first: the program's, and the
// toolkit's wxstd among the system's. The toolkit's own loader would ask its
// standard paths, which want an application object the command line has not.
class CatalogLoader : public wxTranslationsLoader {
public:
    explicit CatalogLoader(std::vector<std::string> folders) : m_folders(std::move(folders)) {}

    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString& language) override {
        for (const std::string& folder : m_folders) {
            const wxString path = wxString::FromUTF8(folder) + "/" + language + "/LC_MESSAGES/" + domain + ".mo";
            if (wxFileName::IsFileReadable(path)) return wxMsgCatalog::CreateFromFile(path, domain);
        }
        return nullptr;
    }
    wxArrayString GetAvailableTranslations(const wxString& domain) const override {
        wxArrayString languages;
        if (!g_language.empty() && domain == "ziventa") languages.push_back(wxString::FromUTF8(g_language));
        return languages;
    }

private:
    std::vector<std::string> m_folders;
};

std::string TranslatedUtf8(const char* english) {
    return std::string(wxGetTranslation(wxString::FromUTF8(english)).utf8_str());
}

}  // namespace

void UseUserLanguage() {
    std::vector<std::string> folders = CatalogFolders();
    g_language = ChosenLanguage(folders);
    // The toolkit's own texts ("Cancel", "Save", the parser's) follow too: they
    // are in its wxstd catalog, among the system's.
    folders.push_back(std::string((wxGetInstallPrefix() + "/share/locale").utf8_str()));
    auto* translations = new wxTranslations;
    translations->SetLoader(new CatalogLoader(std::move(folders)));
    wxTranslations::Set(translations);  // owned by the toolkit from here on
    if (!g_language.empty()) {
        translations->SetLanguage(g_language);
        translations->AddStdCatalog();
        translations->AddCatalog("ziventa", wxLANGUAGE_ENGLISH_US);
    }
    core::InstallTranslator(&TranslatedUtf8);
}

const std::string& UserLanguage() { return g_language; }

}  // namespace app
