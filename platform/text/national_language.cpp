#include "platform/text/national_language.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/utrans.h>

#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <iterator>
#include <string>

#include "platform/library/lazy_library.h"

namespace platform {
namespace {

// ICU's functions carry its version in their names (ucnv_open is
// ucnv_open_72): a name is the header's, as a string.
#define ZIVENTA_STRING(name) #name
#define ZIVENTA_ICU_NAME(function) ZIVENTA_STRING(function)
#define ZIVENTA_ICU_LIBRARY(name, major) "libicu" name ".so." ZIVENTA_STRING(major)

// The converters are in ICU's common library, which a lookup whose reply and
// output are ASCII never needs: it is loaded the first time a text is
// converted rather than at every start (with its data, some 30 MB mapped).
struct Conversion {
    decltype(&ucnv_open) open = nullptr;
    decltype(&ucnv_close) close = nullptr;
    decltype(&ucnv_reset) reset = nullptr;
    decltype(&ucnv_toUChars) toUChars = nullptr;
    decltype(&ucnv_fromUChars) fromUChars = nullptr;
    decltype(&ucnv_toAlgorithmic) toAlgorithmic = nullptr;
    decltype(&ucnv_fromAlgorithmic) fromAlgorithmic = nullptr;
    decltype(&ucnv_convert) convert = nullptr;
    decltype(&ucnv_convertEx) convertEx = nullptr;
    decltype(&ucnv_setFromUCallBack) setFromUCallBack = nullptr;
    decltype(&ucnv_cbFromUWriteBytes) writeBytes = nullptr;
};

// Null when the library or one of its functions is missing: then nothing is
// converted. Stays loaded.
const Conversion* Icu() {
    static Conversion functions;
    static LazyLibrary icu(ZIVENTA_ICU_LIBRARY("uc", U_ICU_VERSION_MAJOR_NUM),
                           {{ZIVENTA_ICU_NAME(ucnv_open), functions.open},
                            {ZIVENTA_ICU_NAME(ucnv_close), functions.close},
                            {ZIVENTA_ICU_NAME(ucnv_reset), functions.reset},
                            {ZIVENTA_ICU_NAME(ucnv_toUChars), functions.toUChars},
                            {ZIVENTA_ICU_NAME(ucnv_fromUChars), functions.fromUChars},
                            {ZIVENTA_ICU_NAME(ucnv_toAlgorithmic), functions.toAlgorithmic},
                            {ZIVENTA_ICU_NAME(ucnv_fromAlgorithmic), functions.fromAlgorithmic},
                            {ZIVENTA_ICU_NAME(ucnv_convert), functions.convert},
                            {ZIVENTA_ICU_NAME(ucnv_convertEx), functions.convertEx},
                            {ZIVENTA_ICU_NAME(ucnv_setFromUCallBack), functions.setFromUCallBack},
                            {ZIVENTA_ICU_NAME(ucnv_cbFromUWriteBytes), functions.writeBytes}});
    return icu.Loaded() ? &functions : nullptr;
}

// A converter is only ever made once ICU is loaded.
struct ConverterCloser {
    void operator()(UConverter* c) const { Icu()->close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// ICU names. "cp950" and "950" open an IBM table that differs from Microsoft's
// Big5 in about a thousand entries; "windows-950-2000" is Microsoft's.
const char* ConverterName(unsigned codePage) {
    switch (codePage) {
        case kCpAcp:
        case kCpGbk: return "windows-936-2000";
        case kCpBig5: return "windows-950-2000";
        case kCpUtf8: return "UTF-8";
        default: return nullptr;
    }
}

struct Substitute {
    char bytes[2];
    int8_t length;
    bool used;
};

// Writes the default character for every character the code page lacks. ICU's
// own callbacks drop default-ignorable characters (U+200B, U+FEFF) silently.
void WriteDefaultCharacter(const void* context, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                           UChar32, UConverterCallbackReason reason, UErrorCode* err) {
    if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
    auto* sub = static_cast<Substitute*>(const_cast<void*>(context));
    sub->used = true;
    *err = U_ZERO_ERROR;
    Icu()->writeBytes(args, sub->bytes, sub->length, 0, err);
}

Converter Open(unsigned codePage) {
    const char* name = ConverterName(codePage);
    if (!name || !Icu()) return nullptr;
    UErrorCode err = U_ZERO_ERROR;
    Converter c(Icu()->open(name, &err));
    return U_FAILURE(err) ? nullptr : std::move(c);
}

int FinishCount(int32_t needed, int outCapacity, UErrorCode err) {
    if (outCapacity == 0) return (err == U_BUFFER_OVERFLOW_ERROR || U_SUCCESS(err)) ? needed : 0;
    if (err == U_STRING_NOT_TERMINATED_WARNING) err = U_ZERO_ERROR;
    return U_SUCCESS(err) && needed <= outCapacity ? needed : 0;
}

}  // namespace

int MultiByteToWideChar(unsigned codePage, unsigned, const char* text, int length, char16_t* out,
                        int outUnits) {
    if (!text || length == 0 || length < -1 || outUnits < 0 || (outUnits > 0 && !out)) return 0;
    Converter conv = Open(codePage);
    if (!conv) return 0;
    // Length -1: the terminator is converted too, so it is counted.
    const int32_t srcLength = length == -1 ? static_cast<int32_t>(std::strlen(text)) + 1 : length;
    UErrorCode err = U_ZERO_ERROR;
    const int32_t needed = Icu()->toUChars(conv.get(), reinterpret_cast<UChar*>(out), outUnits, text,
                                         srcLength, &err);
    return FinishCount(needed, outUnits, err);
}

int WideCharToMultiByte(unsigned codePage, unsigned, const char16_t* units, int count, char* out,
                        int outBytes, const char* defaultChar, bool* usedDefault) {
    if (usedDefault) *usedDefault = false;
    if (!units || count == 0 || count < -1 || outBytes < 0 || (outBytes > 0 && !out)) return 0;
    Converter conv = Open(codePage);
    if (!conv) return 0;

    Substitute sub{{'?', 0}, 1, false};
    if (defaultChar) {
        sub.bytes[0] = defaultChar[0];
        sub.length = 1;
        if (static_cast<unsigned char>(defaultChar[0]) >= 0x80 && defaultChar[1]) {
            sub.bytes[1] = defaultChar[1];
            sub.length = 2;
        }
    }
    UErrorCode err = U_ZERO_ERROR;
    Icu()->setFromUCallBack(conv.get(), WriteDefaultCharacter, &sub, nullptr, nullptr, &err);

    int32_t srcLength = count;
    if (count == -1) {
        srcLength = 0;
        while (units[srcLength] != 0) ++srcLength;
        ++srcLength;  // the terminator is converted and counted
    }
    const int32_t needed = Icu()->fromUChars(conv.get(), out, outBytes,
                                           reinterpret_cast<const UChar*>(units), srcLength, &err);
    if (usedDefault) *usedDefault = sub.used;
    return FinishCount(needed, outBytes, err);
}

namespace {

// GBK code (lead << 8 | trail) of every traditional character, mapped to the
// GBK code of its simplified form; 0 where the character stays.
using SimplifiedTable = std::array<uint16_t, 0x10000>;

// The transform is in ICU's i18n library, which nothing else needs: it is
// loaded the first time a text is simplified rather than at every start (its
// relocations alone touch a megabyte).

struct Transliteration {
    decltype(&utrans_openU) open = nullptr;
    decltype(&utrans_transUChars) transform = nullptr;
    decltype(&utrans_close) close = nullptr;
};

// Null when the library or one of its functions is missing. Stays loaded.
const Transliteration* LoadTransliteration() {
    static Transliteration functions;
    static LazyLibrary icu(ZIVENTA_ICU_LIBRARY("i18n", U_ICU_VERSION_MAJOR_NUM),
                           {{ZIVENTA_ICU_NAME(utrans_openU), functions.open},
                            {ZIVENTA_ICU_NAME(utrans_transUChars), functions.transform},
                            {ZIVENTA_ICU_NAME(utrans_close), functions.close}});
    return icu.Loaded() ? &functions : nullptr;
}

// Each traditional character is transliterated alone: the transform also holds
// phrase rules, which would otherwise change neighbouring characters. A result
// outside GBK is left out, so the text keeps its byte length.
std::unique_ptr<SimplifiedTable> BuildSimplifiedTable() {
    auto table = std::make_unique<SimplifiedTable>();
    table->fill(0);
    const Transliteration* icu = LoadTransliteration();
    if (!icu) return table;
    UErrorCode err = U_ZERO_ERROR;
    static const UChar kTransform[] = u"Traditional-Simplified";
    std::unique_ptr<UTransliterator, decltype(icu->close)> toSimplified(
        icu->open(kTransform, -1, UTRANS_FORWARD, nullptr, 0, nullptr, &err), icu->close);
    Converter gbk = Open(kCpGbk);
    if (U_FAILURE(err) || !toSimplified || !gbk) return table;

    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            UChar unit[4];
            UErrorCode e = U_ZERO_ERROR;
            const int32_t n = Icu()->toUChars(gbk.get(), unit, 4, pair, 2, &e);
            if (U_FAILURE(e) || n != 1 || unit[0] == 0xFFFD || unit[0] == 0x1A) continue;
            UChar text[8] = {unit[0]};
            int32_t length = 1, limit = 1;
            e = U_ZERO_ERROR;
            icu->transform(toSimplified.get(), text, &length, std::size(text), 0, &limit, &e);
            if (U_FAILURE(e) || length != 1 || text[0] == unit[0]) continue;
            const UChar simplified = text[0];
            char back[4];
            e = U_ZERO_ERROR;
            Icu()->reset(gbk.get());
            const int32_t m = Icu()->fromUChars(gbk.get(), back, 4, &simplified, 1, &e);
            Icu()->reset(gbk.get());
            if (U_FAILURE(e) || m != 2) continue;
            (*table)[(lead << 8) | trail] = static_cast<uint16_t>(
                (static_cast<unsigned char>(back[0]) << 8) | static_cast<unsigned char>(back[1]));
        }
    }
    return table;
}

const SimplifiedTable& Simplified() {
    static std::once_flag once;
    static std::unique_ptr<SimplifiedTable> table;
    std::call_once(once, [] { table = BuildSimplifiedTable(); });
    return *table;
}

}  // namespace

int LCMapStringA(unsigned locale, unsigned flags, const char* text, int length, char* out, int outBytes) {
    if (locale != kLocaleChinesePrc || flags != kLcmapSimplifiedChinese || !text || length < -1) return 0;
    const int srcLength = length == -1 ? static_cast<int>(std::strlen(text)) + 1 : length;
    if (outBytes == 0) return srcLength;
    if (!out || outBytes < srcLength) return 0;

    const SimplifiedTable& table = Simplified();
    const auto* src = reinterpret_cast<const unsigned char*>(text);
    for (int i = 0; i < srcLength;) {
        if (src[i] < 0x80 || i + 1 >= srcLength) {
            out[i] = text[i];
            ++i;
            continue;
        }
        const uint16_t mapped = table[(src[i] << 8) | src[i + 1]];
        out[i] = mapped ? static_cast<char>(mapped >> 8) : text[i];
        out[i + 1] = mapped ? static_cast<char>(mapped & 0xFF) : text[i + 1];
        i += 2;
    }
    return srcLength;
}

namespace {

static_assert(sizeof(wchar_t) == 4, "wide characters are UTF-32 on this platform");
constexpr UConverterType kWideType = U_IS_BIG_ENDIAN ? UCNV_UTF32_BigEndian : UCNV_UTF32_LittleEndian;

}  // namespace

std::wstring GbkToWide(std::string_view gbk) {
    Converter conv = Open(kCpGbk);
    if (!conv || gbk.empty()) return {};
    // A byte of GBK never gives more than one character.
    std::wstring wide(gbk.size(), L'\0');
    UErrorCode err = U_ZERO_ERROR;
    const int32_t bytes = Icu()->toAlgorithmic(kWideType, conv.get(), reinterpret_cast<char*>(wide.data()),
                                             static_cast<int32_t>(wide.size() * sizeof(wchar_t)), gbk.data(),
                                             static_cast<int32_t>(gbk.size()), &err);
    if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) return {};
    wide.resize(static_cast<std::size_t>(bytes) / sizeof(wchar_t));
    return wide;
}

std::string WideToGbk(std::wstring_view wide) {
    Converter conv = Open(kCpGbk);
    if (!conv || wide.empty()) return {};
    Substitute sub{{'?', 0}, 1, false};
    UErrorCode err = U_ZERO_ERROR;
    Icu()->setFromUCallBack(conv.get(), WriteDefaultCharacter, &sub, nullptr, nullptr, &err);
    // At most two bytes a character.
    std::string out(wide.size() * 2, '\0');
    const int32_t bytes = Icu()->fromAlgorithmic(conv.get(), kWideType, out.data(), static_cast<int32_t>(out.size()),
                                               reinterpret_cast<const char*>(wide.data()),
                                               static_cast<int32_t>(wide.size() * sizeof(wchar_t)), &err);
    if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) return {};
    out.resize(static_cast<std::size_t>(bytes));
    return out;
}

std::size_t GbkToUtf8Into(std::string_view gbk, char* out, std::size_t size) {
    if (!out || size == 0 || !Icu()) return 0;
    UErrorCode err = U_ZERO_ERROR;
    // ICU's own memory comes from the C library's malloc, which gives null
    // when none is left, and ICU then fails: no report within a report.
    const int32_t n = Icu()->convert("UTF-8", "windows-936-2000", out, static_cast<int32_t>(size), gbk.data(),
                                   static_cast<int32_t>(gbk.size()), &err);
    return U_SUCCESS(err) && n >= 0 && static_cast<std::size_t>(n) <= size ? static_cast<std::size_t>(n) : 0;
}

std::string DocumentToUtf8(std::string_view bytes, const std::string& charset) {
    if (!Icu()) return {};
    UErrorCode err = U_ZERO_ERROR;
    Converter from(charset.empty() ? nullptr : Icu()->open(charset.c_str(), &err));
    if (!from || U_FAILURE(err)) from = Open(kCpGbk);
    if (!from || bytes.empty()) return {};
    err = U_ZERO_ERROR;
    Converter to(Icu()->open("UTF-8", &err));
    if (!to) return {};
    // Most documents fit three bytes a byte; a few character sets write more
    // (one byte of SCSU can stand for a character of four), and then the
    // output grows and the conversion goes on where it stopped.
    std::string out(bytes.size() * 3 + 4, '\0');
    char* target = out.data();
    const char* source = bytes.data();
    UChar pivot[1024];
    UChar* pivotSource = pivot;
    UChar* pivotTarget = pivot;
    bool reset = true;
    for (;;) {
        err = U_ZERO_ERROR;
        Icu()->convertEx(to.get(), from.get(), &target, out.data() + out.size(), &source, bytes.data() + bytes.size(),
                       pivot, &pivotSource, &pivotTarget, pivot + std::size(pivot), reset, true, &err);
        reset = false;
        if (err != U_BUFFER_OVERFLOW_ERROR) break;
        const std::size_t written = static_cast<std::size_t>(target - out.data());
        out.resize(out.size() * 2);
        target = out.data() + written;
    }
    out.resize(static_cast<std::size_t>(target - out.data()));
    return out;
}

bool IsUtf8(std::string_view bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        if (b[i] < 0x80) {
            ++i;
            continue;
        }
        // The lead byte gives the length and the range of the first
        // continuation byte, which rules out overlong forms, surrogates and
        // what lies past U+10FFFF (the Unicode standard's table 3-7).
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (b[i] >= 0xC2 && b[i] <= 0xDF) length = 2;
        else if (b[i] == 0xE0) length = 3, low = 0xA0;
        else if (b[i] == 0xED) length = 3, high = 0x9F;
        else if (b[i] >= 0xE1 && b[i] <= 0xEF) length = 3;
        else if (b[i] == 0xF0) length = 4, low = 0x90;
        else if (b[i] >= 0xF1 && b[i] <= 0xF3) length = 4;
        else if (b[i] == 0xF4) length = 4, high = 0x8F;
        else return false;
        if (n - i < length || b[i + 1] < low || b[i + 1] > high) return false;
        for (std::size_t k = 2; k < length; ++k)
            if (b[i + k] < 0x80 || b[i + k] > 0xBF) return false;
        i += length;
    }
    return true;
}

}  // namespace platform
