#pragma once
// The numbers a batch looks up, one at a time, as it needs them: from the
// command line, or a line at a time from a stream (standard input, a file),
// so that a list of any length never sits in memory whole.

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace batch {

class NumberSource {
public:
    explicit NumberSource(std::vector<std::string> numbers);
    // stream: not owned, read to its end.
    explicit NumberSource(std::FILE* stream);

    // The next number, as given (UTF-8 meant); none at the end. Blank lines and
    // lines that start with "#" are skipped; spaces and tabs around a number,
    // and a line's CR, are not part of it. A line keeps at most kMostLine
    // bytes: the rest of a longer one is read past.
    std::optional<std::string> Next();
    // How many numbers there are, when that is known before the end.
    std::optional<std::size_t> Total() const;
    // Whether reading the stream failed (not merely ended).
    bool Failed() const { return m_failed; }

    static constexpr std::size_t kMostLine = 1024;

private:
    std::optional<std::string> ReadLine();

    std::vector<std::string> m_numbers;
    std::size_t m_next = 0;
    std::FILE* m_stream = nullptr;
    bool m_failed = false;
};

}  // namespace batch
