#include "app/window_shared/toolkit_language.h"

#include <string>
#include <utility>
#include <vector>

#include <wx/filename.h>
#include <wx/translation.h>
#include <wx/utils.h>

#include "app/shared/translation.h"

namespace app {
namespace {

// The catalogs of the folders, first found first: the program's, and the
// toolkit's wxstd among the system's. The toolkit's own loader would ask its
// standard paths, which want an application object.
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
        if (!UserLanguage().empty() && domain == "ziventa") languages.push_back(wxString::FromUTF8(UserLanguage()));
        return languages;
    }

private:
    std::vector<std::string> m_folders;
};

}  // namespace

void UseToolkitLanguage() {
    std::vector<std::string> folders = CatalogFolders();
    folders.push_back(std::string((wxGetInstallPrefix() + "/share/locale").utf8_str()));
    auto* translations = new wxTranslations;
    translations->SetLoader(new CatalogLoader(std::move(folders)));
    wxTranslations::Set(translations);  // owned by the toolkit from here on
    if (!UserLanguage().empty()) {
        translations->SetLanguage(UserLanguage());
        translations->AddStdCatalog();
        translations->AddCatalog("ziventa", wxLANGUAGE_ENGLISH_US);
    }
}

}  // namespace app
