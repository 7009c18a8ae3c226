// A shared library loaded when first needed, and the table of functions
// taken from it. A table type names its functions through a Slots() of its
// own, found by argument-dependent lookup.
#pragma once
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace trez::posix {

// A function's name and the table entry it fills. ISO C++ has no cast from
// an object pointer to a function pointer, so the entry is written as bytes.
struct LibrarySlot {
    const char* name;
    void* slot;
};

template <typename Functions>
class LoadedLibrary {
public:
    // `soname` as the dynamic linker finds it; `without` says, for the one
    // message on stderr, what the program does when it cannot be loaded.
    LoadedLibrary(std::string soname, std::string without)
        : soname_(std::move(soname)), without_(std::move(without)) {}
    ~LoadedLibrary() { Unload(); }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    // Null when the library or one of its functions is not there; loaded on
    // the first call and never tried again after a failure.
    const Functions* Get() {
        if (handle_) return &fns_;
        if (failed_) return nullptr;
        failed_ = true;
        void* h = dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            std::fprintf(stderr, "trezvanik: cannot load %s (%s); %s\n", soname_.c_str(), dlerror(), without_.c_str());
            return nullptr;
        }
        Functions fns{};
        for (const LibrarySlot& s : Slots(fns)) {
            void* f = dlsym(h, s.name);
            if (!f) {
                std::fprintf(stderr, "trezvanik: %s lacks %s; %s\n", soname_.c_str(), s.name, without_.c_str());
                dlclose(h);
                return nullptr;
            }
            std::memcpy(s.slot, &f, sizeof f);
        }
        fns_ = fns;
        handle_ = h;
        failed_ = false;
        return &fns_;
    }
    // Lets go of it: its memory goes back once nothing else uses it.
    void Unload() {
        if (!handle_) return;
        dlclose(handle_);
        handle_ = nullptr;
        fns_ = {};
    }

private:
    std::string soname_, without_;
    void* handle_ = nullptr;
    bool failed_ = false;
    Functions fns_{};
};

// The table of a library kept for the rest of the run, loaded at the first
// call; one library per table type. Never destroyed: its functions may be
// called until the very end.
template <typename Functions>
const Functions* LoadForRun(const char* soname, const char* without) {
    static auto* library = new LoadedLibrary<Functions>(soname, without);
    return library->Get();
}

#define TREZ_LIBRARY_SLOT(prefix, f) ::trez::posix::LibrarySlot{prefix #f, reinterpret_cast<void*>(&fns.f)}

}  // namespace trez::posix
