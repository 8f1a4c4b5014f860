// A list of numbers as any file or pipe may hold it, read as a batch reads
// it, and each number written as a line: every number is one trimmed line of
// at most 1 KiB that is no comment (or the marked start of a longer line),
// every one is either refused or typed as the window would type it, and
// every line a JSON parser reads back.

#include <nlohmann/json.hpp>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "batch/number_check.h"
#include "batch/number_source.h"
#include "batch/output_format.h"
#include "batch/shown_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memfd_create("numbers", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (write(fd, data, size) != static_cast<ssize_t>(size) || lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return 0;
    }
    {
        batch::NumberSource source(fd);
        while (std::optional<batch::GivenNumber> number = source.Next()) {
            const std::string& given = number->given;
            if (given.size() > batch::NumberSource::kMostLine) std::abort();
            if (!number->tooLong) {
                if (given.empty() || given[0] == '#' || given.find('\n') != std::string::npos) std::abort();
                const char first = given.front(), last = given.back();
                if (first == ' ' || first == '\t' || last == ' ' || last == '\t' || last == '\r') std::abort();
            }
            const batch::CheckedNumber checked = batch::CheckNumber(*number);
            if (checked.refused.empty() == checked.typed.IsNull()) std::abort();
            const batch::Result result{batch::Escaped(given), std::nullopt, "error", "reason", "code", {}};
            const nlohmann::json line = nlohmann::json::parse(batch::Line(batch::Format::Json, result), nullptr, false);
            if (line.is_discarded() || !line.contains("uin")) std::abort();
            const std::string csv = batch::Line(batch::Format::Csv, result);
            if (csv.size() < 2 || csv.compare(csv.size() - 2, 2, "\r\n") != 0) std::abort();
        }
    }
    close(fd);
    return 0;
}
