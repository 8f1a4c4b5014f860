// Every code-page conversion on any bytes: UTF-8 and Big5 to GBK, the
// traditional-to-simplified mapping, UTF-16 both ways with any code page, and
// a document in any character set it may name.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "core/text_ops.h"
#include "platform/text/national_language.h"
#include "web/code_pages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    static const int kPages[] = {0, 936, 950, 65001, 1252, 12345};
    const int page = in.PickValueInArray(kPages);
    static const char* const kCharsets[] = {"", "gbk", "big5", "utf-8", "utf-16", "SCSU", "iso-2022-jp", "nonsense"};
    const std::string charset = in.PickValueInArray(kCharsets);
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    const core::Text text = core::MakeText(bytes);

    web::Utf8ToGb2312(text);
    web::Big5ToSimplified(text);
    web::Big5ToGbk(text);
    // Character for character, in place: the byte length never changes.
    if (web::TraditionalToSimplified(text).Length() != text.Length()) std::abort();
    const core::ByteSet units = web::TextToUtf16(text, page);
    web::Utf16ToText(units, page);
    web::Utf16ToText(core::MakeBytes(bytes), page);  // any bytes as UTF-16, odd lengths included
    platform::DocumentToUtf8(bytes, charset);
    return 0;
}
