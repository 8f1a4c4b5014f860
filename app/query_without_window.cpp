#include "app/query_without_window.h"

#include <map>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/label_caption.h"
#include "core/control_access.h"
#include "core/control_names.h"
#include "lookup/query_button_clicked.h"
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

// Keeps the first message the lookup would have shown; shows nothing.
class TakenMessages : public platform::UserInterface {
public:
    platform::MessageBoxButton ShowMessageBox(std::string_view message, std::string_view, unsigned) override {
        if (!first) first.emplace(message);
        return platform::MessageBoxButton::Ok;
    }
    void ProcessEvents() override {}
    std::optional<std::string> first;
};

std::string ToUtf8(const core::Text& gbk) {
    return web::Utf16ToText(web::TextToUtf16(gbk, web::kCodePageGbk), web::kCodePageUtf8).Str();
}

// One number's line; true when it gave its values.
bool QueryOne(const std::string& number, std::FILE* out) {
    PlainControls controls;
    TakenMessages messages;
    controls.Write(core::Text(core::kNumberBox), core::Property::Content, web::Utf8ToGb2312(core::Text(number)));

    core::ControlStore* previousControls = core::InstallControlStore(&controls);
    platform::UserInterface* previousUi = platform::InstallUserInterface(&messages);
    lookup::QueryButtonClicked();
    platform::InstallUserInterface(previousUi);
    core::InstallControlStore(previousControls);

    std::string line = "{\"uin\": " + JsonString(number);
    if (messages.first) {
        line += ", \"error\": " + JsonString(ToUtf8(core::Text(*messages.first))) + "}\n";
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
    return !messages.first;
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
