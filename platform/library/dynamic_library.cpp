#include "platform/library/dynamic_library.h"

#include <dlfcn.h>

namespace platform {

void LibraryCloser::operator()(void* handle) const {
    if (handle) dlclose(handle);
}

namespace {

void Say(std::string* why, const char* words) {
    if (why) *why = words ? words : "";
}

}  // namespace

Library LoadLibrary(const std::string& nameOrPath, std::string* why) {
    if (nameOrPath.empty()) {
        Say(why, "no library named");
        return nullptr;
    }
    dlerror();
    Library library(dlopen(nameOrPath.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!library) Say(why, dlerror());
    return library;
}

void* GetProcAddress(const Library& library, const std::string& function, std::string* why) {
    if (!library) {
        Say(why, "no library loaded");
        return nullptr;
    }
    dlerror();  // clear a stale message, so it is not blamed on this symbol
    void* address = dlsym(library.get(), function.c_str());
    if (const char* error = dlerror()) {
        Say(why, error);
        return nullptr;
    }
    return address;
}

}  // namespace platform
