#include "app/shared/translation.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/shared/message_catalog.h"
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
std::vector<std::string> FoldersToLookIn() {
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

std::vector<std::string> g_folders;
std::optional<MessageCatalog> g_catalog;

// What the core's layers read in the user's language.
std::string CoreTranslation(const char* english) { return Translated(english); }

}  // namespace

void UseUserLanguage() {
    g_folders = FoldersToLookIn();
    g_language = ChosenLanguage(g_folders);
    g_catalog.reset();
    if (!g_language.empty()) {
        for (const std::string& folder : g_folders) {
            g_catalog = MessageCatalog::Read(folder + "/" + g_language + "/LC_MESSAGES/ziventa.mo");
            if (g_catalog) break;
        }
    }
    core::InstallTranslator(&CoreTranslation);
}

const std::string& UserLanguage() { return g_language; }

const std::vector<std::string>& CatalogFolders() { return g_folders; }

std::string Translated(const char* english) {
    const std::string* text = g_catalog ? g_catalog->Find(english) : nullptr;
    return text ? *text : english;
}

std::string TranslatedPlural(const char* one, const char* many, unsigned long n) {
    const std::string* text = g_catalog ? g_catalog->FindPlural(one, n) : nullptr;
    return text ? *text : n == 1 ? one : many;
}

}  // namespace app
