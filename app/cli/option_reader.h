#pragma once
// Reads a command line against a table of options, as programs on this
// system do: "--name", "--name=VALUE" or "--name VALUE"; "-n", "-nVALUE" or
// "-n VALUE", switches grouped ("-qv"); "--" ends the options; everything
// else, "-" included, is an argument. Each argument is kept byte for byte.

#include <optional>
#include <string>
#include <vector>

namespace app {

struct Option {
    enum class Value {
        None,   // a switch
        Text,   // any text
        Whole,  // a whole number ("4", " -2"; not "4.5", "0x10")
        Real,   // a number ("0.5", "1e3", "inf"), written with a dot whatever the locale
    };
    char shortName;           // '\0': none
    const char* longName;     // nullptr: none
    const char* description;  // English; --help shows it translated
    Value value = Value::None;
    const char* valueName = nullptr;  // English: what --help calls the value ("FILE")
};

struct ReadOptions {
    struct Given {
        bool found = false;
        std::string text;  // the value as given (the last one, given more than once)
        long whole = 0;
        double real = 0;
    };
    std::vector<Given> given;  // an entry a option, in the table's order
    std::vector<std::string> arguments;
    // The first thing wrong, in the user's language, what it quotes of an
    // argument escaped; empty: nothing.
    std::string mistake;
    // A option named "help" was given before anything wrong.
    bool help = false;
};

// Reads argv[1..argc) against options.
ReadOptions ReadOptionsOf(const std::vector<Option>& options, int argc, const char* const* argv);

// What --help shows: about (its own lines), the usage line, a line a option
// with its description, and then more.
std::string UsageOf(const std::vector<Option>& options, const std::string& about, const char* argumentName,
                    const std::string& more);

}  // namespace app
