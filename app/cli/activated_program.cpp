#include "app/cli/activated_program.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "app/cli/command_line.h"
#include "notify/app_notification.h"

namespace app {
namespace {

// Whether the command line reads these arguments as the history window on
// exactly `numbers`: what comes over the bus is started as nothing else.
bool ReadAsHistoryWindow(const std::vector<std::string>& arguments, const std::vector<std::string>& numbers) {
    std::vector<const char*> argv;
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    const CommandLine line = ReadCommandLine(static_cast<int>(argv.size()), argv.data());
    return line.action == CommandLine::Action::Window && line.showHistory && line.numbers == numbers;
}

void Exec(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The program's own file, as the bus started it; it goes on to the window program.
    execv("/proc/self/exe", argv.data());
}

}  // namespace

int AnswerActivation() {
    const notify::Activation asked = notify::AwaitActivation(kActivationWait);
    switch (asked.asked) {
        case notify::Activation::Asked::Nothing:
            return 0;
        case notify::Activation::Asked::Window:
            Exec({"ziventa"});
            return 127;
        case notify::Activation::Asked::History: {
            // After "--": a number is never read as an option, whatever it starts with.
            std::vector<std::string> arguments = {"ziventa", "--show-history", "--"};
            arguments.insert(arguments.end(), asked.numbers.begin(), asked.numbers.end());
            if (!ReadAsHistoryWindow(arguments, asked.numbers)) return 0;
            Exec(arguments);
            return 127;
        }
    }
    return 0;
}

}  // namespace app
