#include "platform/gui/wx_text.h"

#include "platform/text/national_language.h"

namespace platform {

// The toolkit keeps its strings as wide characters: one conversion each way.
wxString ToWx(std::string_view gbk) {
    const std::wstring wide = GbkToWide(gbk);
    return wxString(wide.data(), wide.size());
}

std::string FromWx(const wxString& text) {
    return WideToGbk(std::wstring_view(text.wc_str(), text.length()));
}

}  // namespace platform
