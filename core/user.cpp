#include "core/user.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/block_allocator.h"
#include "core/text_ops.h"
#include "platform/ui/user_interface.h"

namespace core {
namespace {

constexpr const char* kDefaultTitle = "\xD0\xC5\xCF\xA2\xA3\xBA";  // 信息：
constexpr const char* kFatalTitle = "\xB4\xED\xCE\xF3";  // 错误

platform::MessageBoxButton Show(std::string_view message, std::string_view title, unsigned style) {
    if (platform::UserInterface* ui = platform::InstalledUserInterface())
        return ui->ShowMessageBox(message, title, style);
    // No toolkit (a tool or a test without a recorder): the bytes go to stderr as they are.
    std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(title.size()), title.data(),
                 static_cast<int>(message.size()), message.data());
    return platform::MessageBoxButton::Ok;
}

}  // namespace

int ShowMessageBox(const Text& message, int buttons, const Text& title) {
    unsigned style = static_cast<unsigned>(buttons);
    if (!(style & platform::kMbSystemModal)) style |= platform::kMbTaskModal;
    const std::string_view shownTitle = title.IsEmpty() ? std::string_view(kDefaultTitle) : title.View();
    return static_cast<int>(Show(message.View(), shownTitle, style));
}

void ProcessEvents() {
    if (platform::UserInterface* ui = platform::InstalledUserInterface()) ui->ProcessEvents();
}

Text FatalReportText(int code, const Text& message) {
    std::string report = "\xD4\xCB\xD0\xD0\xCA\xB1\xB3\xF6\xB4\xED!\r\n\r\n";  // 运行时出错!\r\n\r\n
    if (code != 0) report += "\xB4\xED\xCE\xF3\xB4\xFA\xC2\xEB\xA3\xBA" + std::to_string(code) + "\r\n\r\n";  // 错误代码：
    if (!message.IsEmpty()) report += std::string("\xB4\xED\xCE\xF3\xD0\xC5\xCF\xA2\xA3\xBA") + message.Str() + "\r\n";  // 错误信息：
    return Text(std::string_view(report));
}

void FatalError(int code, const Text& message) {
    Show(FatalReportText(code, message).View(), kFatalTitle, platform::kMbIconError);
    std::_Exit(kExitFatal);
}

[[noreturn]] void ReportAllocationFailure(std::size_t bytes) {
    // The report itself must not need a value block: it is built on the stack.
    char message[64];
    // %d in the report's own words; the size itself may be beyond an int.
    std::snprintf(message, sizeof message, "\xB7\xD6\xC5\xE4 %zu \xD7\xD6\xBD\xDA\xC4\xDA\xB4\xE6\xCA\xA7\xB0\xDC!", bytes);  // 分配 %zu 字节内存失败!
    char report[160];
    std::snprintf(report, sizeof report, "\xD4\xCB\xD0\xD0\xCA\xB1\xB3\xF6\xB4\xED!\r\n\r\n\xB4\xED\xCE\xF3\xD0\xC5\xCF\xA2\xA3\xBA%s\r\n", message);  // 运行时出错!\r\n\r\n错误信息：%s\r\n
    Show(report, kFatalTitle, platform::kMbIconError);
    std::_Exit(kExitFatal);
}

}  // namespace core
