#include "app/query_without_window.h"

#include <unistd.h>

#include <cstring>
#include <map>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/label_caption.h"
#include "core/control_access.h"
#include "core/control_names.h"
#include "lookup/query_button_clicked.h"
#include "platform/text/national_language.h"
#include "platform/ui/user_interface.h"
#include "web/code_pages.h"

namespace app {
namespace {

// The controls the lookup reads and writes, as plain texts.
class PlainControls : public core::ControlStore {
public:
    core::Text Read(const core::Text& control, core::Property property) override {
        auto it = m_texts.find({control.Str(), property});
        return it == m_texts.end() ? core::Text() : it->second;
    }
    void Write(const core::Text& control, core::Property property, const core::Text& text) override {
        m_texts[{control.Str(), property}] = text;
    }

private:
    std::map<std::pair<std::string, core::Property>, core::Text> m_texts;
};

void WriteFatalReport(std::string_view gbk);

// Keeps the first message the lookup would have shown; shows nothing. A fatal
// report (the error icon's) goes to standard error as one line before the
// program ends: with no window, nothing else would say why it ended.
class TakenMessages : public platform::UserInterface {
public:
    platform::MessageBoxButton ShowMessageBox(std::string_view message, std::string_view, unsigned style) override {
        if (style & platform::kMbIconError) {
            WriteFatalReport(message);
            return platform::MessageBoxButton::Ok;
        }
        if (!first) first.emplace(message);
        return platform::MessageBoxButton::Ok;
    }
    void ProcessEvents() override {}
    std::optional<std::string> first;
};

// Memory may have run out: the line is built on the stack.
void WriteFatalReport(std::string_view gbk) {
    char utf8[1024];
    const std::size_t n = platform::GbkToUtf8Into(gbk.substr(0, 300), utf8, sizeof utf8);
    char line[sizeof utf8 + 16] = "ziventa: ";
    std::size_t at = std::strlen(line);
    bool space = false;
    for (std::size_t i = 0; i < n; ++i) {  // the report's line ends become single spaces
        const bool end = utf8[i] == '\r' || utf8[i] == '\n';
        if (end) {
            space = at > 9;
            continue;
        }
        if (space) line[at++] = ' ';
        space = false;
        line[at++] = utf8[i];
    }
    if (n == 0) {
        const char fallback[] = "a fatal error, whose report could not be converted";
        std::memcpy(line + at, fallback, sizeof fallback - 1);
        at += sizeof fallback - 1;
    }
    line[at++] = '\n';
    (void)!::write(STDERR_FILENO, line, at);
}

std::string ToUtf8(const core::Text& gbk) {
    return web::Utf16ToText(web::TextToUtf16(gbk, web::kCodePageGbk), web::kCodePageUtf8).Str();
}

// Why a lookup gave no values, in a few English words.
std::string Reason(const lookup::LookupReport& report) {
    switch (report.end) {
        case lookup::LookupReport::End::Refused: return "not a QQ number (the smallest is 10000)";
        case lookup::LookupReport::End::Failed: {
            const std::string why = report.fetch.Reason();
            return why.empty() ? "no values in the reply" : why;
        }
        case lookup::LookupReport::End::Gone: return "the lookup was cancelled";
        case lookup::LookupReport::End::Values: break;
    }
    return {};
}

// One number's line; true when it gave its values.
bool QueryOne(const std::string& number, std::FILE* out) {
    PlainControls controls;
    TakenMessages messages;
    controls.Write(core::Text(core::kNumberBox), core::Property::Content, web::Utf8ToGb2312(core::Text(number)));

    core::ControlStore* previousControls = core::InstallControlStore(&controls);
    platform::UserInterface* previousUi = platform::InstallUserInterface(&messages);
    const lookup::LookupReport report = lookup::LookUpTypedNumber();
    platform::InstallUserInterface(previousUi);
    core::InstallControlStore(previousControls);

    const bool values = report.end == lookup::LookupReport::End::Values;
    std::string line = "{\"uin\": " + JsonString(number);
    if (!values) {
        const std::string error = messages.first ? ToUtf8(core::Text(*messages.first)) : std::string();
        line += ", \"error\": " + JsonString(error) + ", \"reason\": " + JsonString(Reason(report)) + "}\n";
    } else {
        const core::Text address = controls.Read(core::Text(core::kZoneLink), core::Property::WebAddress);
        line += ", \"address\": " + JsonString(ToUtf8(address));
        // In the order the window writes its labels.
        for (std::size_t i : lookup::kWriteOrder) {
            const lookup::Value& value = lookup::kValues[i];
            const core::Text caption = controls.Read(core::Text(value.label), core::Property::Caption);
            line += std::string(", \"") + value.key + "\": " + JsonString(ToUtf8(core::Text(ShownCaption(caption.View()))));
        }
        line += "}\n";
    }
    std::fwrite(line.data(), 1, line.size(), out);
    std::fflush(out);
    return values;
}

}  // namespace

std::string JsonString(std::string_view text) {
    // ensure_ascii off: Chinese stays as it is. Bytes that are not well-formed
    // UTF-8 become U+FFFD instead of making the line unreadable.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

int QueryWithoutWindow(const std::vector<std::string>& numbers, std::FILE* out) {
    bool all = true;
    for (const std::string& number : numbers) all = QueryOne(number, out) && all;
    return all ? 0 : 1;
}

}  // namespace app
