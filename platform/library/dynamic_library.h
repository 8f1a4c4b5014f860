#pragma once
// Loading libraries and finding their functions by name (the program's
// LoadLibrary / GetProcAddress / FreeLibrary), over dlopen.

#include <memory>
#include <string>

namespace platform {

struct LibraryCloser {
    void operator()(void* handle) const;
};
using Library = std::unique_ptr<void, LibraryCloser>;

// Loads a library by file name (the system's search) or by path; null on
// failure, and then *why (when given) holds the system's words for it.
Library LoadLibrary(const std::string& nameOrPath, std::string* why = nullptr);
// The address of an exported function, or null (*why as above).
void* GetProcAddress(const Library& library, const std::string& function, std::string* why = nullptr);

}  // namespace platform
