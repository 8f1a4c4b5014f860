#include "core/translation.h"

#include <atomic>

namespace core {
namespace {

// Installed once at the start, before any thread of lookups is running;
// atomic all the same, as the batch's threads read it.
std::atomic<Translator> g_translator{nullptr};

}  // namespace

void InstallTranslator(Translator translator) { g_translator.store(translator); }

std::string Translated(const char* english) {
    const Translator translator = g_translator.load();
    return translator ? translator(english) : std::string(english);
}

std::string Filled(std::string_view shape, std::initializer_list<std::string_view> blanks) {
    std::string text;
    auto blank = blanks.begin();
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape.substr(i, 2) == "%s" && blank != blanks.end()) {
            text += *blank++;
            ++i;
        } else {
            text += shape[i];
        }
    }
    return text;
}

}  // namespace core
