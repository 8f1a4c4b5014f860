// Reading a memory file line by line until its end always ends, whatever
// bytes it holds (line feeds, carriage returns, byte 26, double-byte
// characters cut by a read), and the lines never hold more than the file.

#include <cstdlib>
#include <string_view>

#include "core/memory_file.h"
#include "core/text_ops.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const core::Text text = core::MakeText(std::string_view(reinterpret_cast<const char*>(data), size));
    const int file = core::OpenMemoryFile();
    core::WriteText(file, text);
    core::SeekToStart(file);
    std::size_t lines = 0, bytes = 0;
    while (!core::IsAtEnd(file)) {
        bytes += static_cast<std::size_t>(core::ReadLine(file).Length());
        if (++lines > static_cast<std::size_t>(text.Length()) + 1) std::abort();  // it would never end
    }
    if (bytes > static_cast<std::size_t>(text.Length())) std::abort();
    core::CloseFile(file);
    return 0;
}
