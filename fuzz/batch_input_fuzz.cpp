// A list of numbers as any file or pipe may hold it, read as a batch reads
// it, and each number written as a line: every number is one trimmed line of
// at most 1 KiB that is no comment, and every line a JSON parser reads back.

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "batch/number_source.h"
#include "batch/output_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (!stream) return 0;
    batch::NumberSource source(stream);
    while (std::optional<std::string> number = source.Next()) {
        if (number->empty() || number->size() > batch::NumberSource::kMostLine) std::abort();
        if ((*number)[0] == '#' || number->find('\n') != std::string::npos) std::abort();
        const char first = number->front(), last = number->back();
        if (first == ' ' || first == '\t' || last == ' ' || last == '\t' || last == '\r') std::abort();
        const batch::Result result{*number, std::nullopt, "error", "reason"};
        const nlohmann::json line = nlohmann::json::parse(batch::Line(batch::Format::Json, result), nullptr, false);
        if (line.is_discarded() || !line.contains("uin")) std::abort();
        const std::string csv = batch::Line(batch::Format::Csv, result);
        if (csv.size() < 2 || csv.compare(csv.size() - 2, 2, "\r\n") != 0) std::abort();
    }
    std::fclose(stream);
    return 0;
}
