#include "batch/number_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace batch {
namespace {

std::string Trimmed(std::string line) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t begin = 0, end = line.size();
    while (begin < end && space(line[begin])) ++begin;
    while (end > begin && space(line[end - 1])) --end;
    return line.substr(begin, end - begin);
}

}  // namespace

NumberSource::NumberSource(std::vector<std::string> numbers) : m_numbers(std::move(numbers)) {}

NumberSource::NumberSource(std::FILE* stream) : m_stream(stream) {}

std::optional<std::size_t> NumberSource::Total() const {
    if (m_stream) return std::nullopt;
    return m_numbers.size();
}

std::optional<std::string> NumberSource::ReadLine() {
    std::string line;
    char piece[256];
    bool any = false;
    for (;;) {
        errno = 0;
        if (!std::fgets(piece, sizeof piece, m_stream)) {
            if (std::ferror(m_stream)) {
                if (errno == EINTR) {  // a signal came while waiting: read on
                    std::clearerr(m_stream);
                    continue;
                }
                m_failed = true;
            }
            return any ? std::optional<std::string>(line) : std::nullopt;
        }
        any = true;
        const std::size_t n = std::strlen(piece);
        if (line.size() < kMostLine) line.append(piece, std::min(n, kMostLine - line.size()));
        if (n > 0 && piece[n - 1] == '\n') return line;
    }
}

std::optional<std::string> NumberSource::Next() {
    if (!m_stream) {
        while (m_next < m_numbers.size()) {
            std::string number = m_numbers[m_next++];
            if (!number.empty()) return number;
        }
        return std::nullopt;
    }
    while (std::optional<std::string> line = ReadLine()) {
        std::string number = Trimmed(std::move(*line));
        if (number.empty() || number[0] == '#') continue;
        return number;
    }
    return std::nullopt;
}

}  // namespace batch
