#include "app/query_without_window.h"

#include <map>
#include <optional>
#include <utility>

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

// The length of the well-formed UTF-8 character at the start of s, or 0.
std::size_t Utf8CharacterLength(std::string_view s) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (s.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

}  // namespace

std::string JsonString(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    while (!text.empty()) {
        const std::size_t length = Utf8CharacterLength(text);
        const unsigned char c = static_cast<unsigned char>(text[0]);
        if (length == 0) {
            out += "\\ufffd";
            text.remove_prefix(1);
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out + "\"";
}

int QueryWithoutWindow(const std::vector<std::string>& numbers, std::FILE* out) {
    bool all = true;
    for (const std::string& number : numbers) all = QueryOne(number, out) && all;
    return all ? 0 : 1;
}

}  // namespace app
