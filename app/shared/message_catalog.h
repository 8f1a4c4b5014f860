#pragma once
// A gettext message catalog (.mo file), read whole: the translations of the
// texts this program adds of its own.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shared/plural_rule.h"

namespace app {

class MessageCatalog {
public:
    // The catalog of a .mo file's bytes; none when they are not one (wrong
    // magic, a table or string outside the file, a major revision other than 0,
    // ...). Either byte order.
    static std::optional<MessageCatalog> FromBytes(std::string bytes);
    // The catalog at path (at most 16 MiB read); none when it cannot be read or
    // is not one.
    static std::optional<MessageCatalog> Read(const std::string& path);

    // english's translation; nullptr when the catalog has none (or an empty one).
    const std::string* Find(std::string_view english) const;
    // The form for n of the text whose singular is `one`, by the catalog's
    // Plural-Forms rule; nullptr when the catalog has no such entry, or the form
    // it picks is missing or empty.
    const std::string* FindPlural(std::string_view one, unsigned long n) const;

private:
    struct Entry {
        std::string singular;
        std::vector<std::string> forms;  // the one translation, or one per plural form
    };

    MessageCatalog() = default;
    const Entry* EntryFor(std::string_view singular) const;

    std::vector<Entry> m_entries;  // by singular
    PluralRule m_plural;
    unsigned long m_formCount = 2;
};

}  // namespace app
