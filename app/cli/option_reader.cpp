/*
 * Reads a program's arguments against a table of options and builds its usage text from the same
 * table. ReadOptionsOf walks argv once, filling `given` at the same index as each option and
 * collecting plain arguments in order. Values of whole-number and real options go through Take,
 * which parses them with std::from_chars after the leading spaces and one '+' that the C library
 * would accept. The first mistake, or --help, stops the walk, so whatever was read up to that
 * point is left in the result. UsageOf lists the options in table order, with their descriptions
 * aligned by character count.
 */
#include "app/cli/option_reader.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "app/shared/translated_text.h"
#include "batch/shown_text.h"

namespace app {
namespace {

using Value = Option::Value;

// shape (English, "%s" for each blank) translated, with what it quotes of
// the arguments escaped.
std::string Quoted(const char* shape, std::string_view first, std::string_view second = {}) {
    // The English shape is translated before it is filled, so the catalogue is looked up with its
    // %s blanks. Both quoted parts are escaped, and the second is empty when the shape has only
    // one blank.
    return core::Filled(Translated(shape), {batch::Escaped(first), batch::Escaped(second)});
}

// A number may follow spaces, as the C library reads them.
std::string_view WithoutLeadingSpace(std::string_view text) {
    const std::size_t start = text.find_first_not_of(" \t\n\v\f\r");
    // Text that is all spaces gives an empty view, which both readers then refuse.
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

bool ReadWhole(std::string_view text, long& whole) {
    text = WithoutLeadingSpace(text);
    // from_chars takes no '+', so exactly one is removed here. For example, " +42" reads 42, while
    // "++4" is refused on the next line.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), whole, 10);
    // The whole text must be used, so "42 " and "4x" fail. A value too large for long gives
    // result_out_of_range and also fails.
    return error == std::errc() && end == text.data() + text.size();
}

bool ReadReal(std::string_view text, double& real) {
    text = WithoutLeadingSpace(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return false;
    // The rules are the same as for whole numbers; the general format reads both "2.5" and "1e3".
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), real);
    return error == std::errc() && end == text.data() + text.size();
}

// Takes value for option; false (and the mistake said) when it is no number
// the option wants. name: the option as it was written, without dashes.
bool Take(const Option& option, std::string_view name, std::string_view value, ReadOptions::Given& given,
          std::string& mistake) {
    // found and text are set before the value is checked, so a refused value still leaves them
    // set, and the caller stops reading at that point.
    given.found = true;
    given.text.assign(value);
    const bool read = option.value == Value::Whole ? ReadWhole(value, given.whole)
                      : option.value == Value::Real ? ReadReal(value, given.real)
                                                  : true;
    if (!read) mistake = Quoted(N_("'%s' is not a correct numeric value for option '%s'."), value, name);
    return read;
}

// The number of characters of UTF-8 text, as a terminal lines them up.
std::size_t Characters(const std::string& text) {
    std::size_t n = 0;
    // Counts every byte that is not a continuation byte (10xxxxxx). For example, "é" is two bytes
    // and counts as 1.
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

}  // namespace

ReadOptions ReadOptionsOf(const std::vector<Option>& options, int argc, const char* const* argv) {
    ReadOptions read;
    read.given.resize(options.size());
    // Names must match exactly, so no abbreviation is accepted; the first matching entry wins.
    const auto optionNamed = [&](std::string_view longName) -> int {
        for (std::size_t i = 0; i < options.size(); ++i)
            if (options[i].longName && longName == options[i].longName) return static_cast<int>(i);
        return -1;
    };
    const auto optionLettered = [&](char shortName) -> int {
        for (std::size_t i = 0; i < options.size(); ++i)
            if (options[i].shortName != '\0' && options[i].shortName == shortName) return static_cast<int>(i);
        return -1;
    };
    // Help is recognised only by the long name "help", whether it is written long or as its
    // letter.
    const auto asksHelp = [&](int i) { return options[i].longName && std::strcmp(options[i].longName, "help") == 0; };

    bool readingOptions = true;  // until "--"
    // at starts at 1 because argv[0] is the program itself.
    for (int at = 1; at < argc; ++at) {
        const std::string_view argument = argv[at];
        // A lone "-" (standard input) or an empty argument is a plain argument, as is everything
        // after "--".
        if (!readingOptions || argument.size() < 2 || argument.front() != '-') {
            read.arguments.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            readingOptions = false;
            continue;
        }
        if (argument[1] == '-') {  // --name, --name=VALUE, --name VALUE
            const std::string_view rest = argument.substr(2);
            const std::size_t equals = rest.find('=');
            const std::string_view name = rest.substr(0, equals);
            const int i = optionNamed(name);
            if (i < 0) {
                read.mistake = Quoted(N_("Unknown long option '%s'"), name);
                return read;
            }
            const Option& option = options[i];
            if (option.value == Value::None) {
                // A switch given a value, such as "--quiet=1", is a mistake.
                if (equals != std::string_view::npos) {
                    read.mistake = Quoted(N_("Unexpected characters following option '%s'."), name);
                    return read;
                }
                // Help ends reading at once, so later mistakes are never reported.
                if (asksHelp(i)) {
                    read.help = true;
                    return read;
                }
                read.given[i].found = true;
                continue;
            }
            std::string_view value;
            // "--name=" gives an empty value. Otherwise the next argument is taken even if it
            // starts with '-', as in "--views-line -5".
            if (equals != std::string_view::npos) value = rest.substr(equals + 1);
            else if (at + 1 < argc) value = argv[++at];
            else {
                read.mistake = Quoted(N_("Option '%s' requires a value."), name);
                return read;
            }
            if (!Take(option, name, value, read.given[i], read.mistake)) return read;
            continue;
        }
        // -n, -nVALUE, -n=VALUE, -n VALUE, or switches together: -qv
        for (std::size_t letter = 1; letter < argument.size(); ++letter) {
            const std::string_view name = argument.substr(letter, 1);
            const int i = optionLettered(argument[letter]);
            if (i < 0) {
                read.mistake = Quoted(N_("Unknown option '%s'"), name);
                return read;
            }
            const Option& option = options[i];
            if (option.value == Value::None) {
                if (asksHelp(i)) {
                    read.help = true;
                    return read;
                }
                read.given[i].found = true;
                continue;
            }
            std::string_view value = argument.substr(letter + 1);
            if (!value.empty() && value.front() == '=') value.remove_prefix(1);
            else if (value.empty()) {
                if (at + 1 >= argc) {
                    read.mistake = Quoted(N_("Option '%s' requires a value."), name);
                    return read;
                }
                value = argv[++at];
            }
            if (!Take(option, name, value, read.given[i], read.mistake)) return read;
            // The value used up the rest of the argument, so no later letter in it is read as an
            // option.
            break;
        }
    }
    return read;
}

std::string UsageOf(const std::vector<Option>& options, const std::string& about, const char* argumentName,
                    const std::string& more) {
    std::string line = "ziventa";
    std::vector<std::string> left;
    std::size_t width = 0;
    for (const Option& option : options) {
        const std::string value = option.value == Value::None ? "" : Translated(option.valueName);
        const std::string shortName = option.shortName ? std::string("-") + option.shortName : "";
        const std::string longName = option.longName ? std::string("--") + option.longName : "";
        // The synopsis shows the short name when there is one, as in "[-n VALUE]"; otherwise it
        // shows the long name.
        line += " [" + (shortName.empty() ? longName : shortName) + (value.empty() ? "" : " " + value) + "]";
        std::string names = "  " + shortName + (!shortName.empty() && !longName.empty() ? ", " : "") + longName;
        // A value follows a long name with '=' and a short-only name with a space.
        if (!value.empty()) names += (longName.empty() ? " " : "=") + value;
        // Width is counted in characters, not bytes, so translated value names with multibyte
        // letters still line up. Because width is the maximum, the padding subtraction below never
        // goes negative.
        width = std::max(width, Characters(names));
        left.push_back(std::move(names));
    }
    line += " [" + Translated(argumentName) + "...]";
    std::string usage = about + "\n" + core::Filled(_("Usage: %s"), {line}) + "\n";
    for (std::size_t i = 0; i < options.size(); ++i)
        usage += left[i] + std::string(width - Characters(left[i]), ' ') + "\t" + Translated(options[i].description) + "\n";
    // The caller's extra text comes after the option table, followed by one final newline.
    return usage + more + "\n";
}

}  // namespace app
