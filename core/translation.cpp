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

}  // namespace core
