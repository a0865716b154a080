// An outside shared library opened at its first use instead of at the program's start, for the
// codecs of rarely read formats whose libraries (and the libraries under them) would otherwise
// be mapped by every start of every program.
#pragma once

#include <dlfcn.h>

class PxLazyLibrary {
public:
    explicit PxLazyLibrary(const char* soname) : m_handle(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {}
    // Never closed: the functions taken from it may be called until the process ends.
    PxLazyLibrary(const PxLazyLibrary&) = delete;
    PxLazyLibrary& operator=(const PxLazyLibrary&) = delete;

    bool IsOpen() const { return m_handle != nullptr; }
    // Sets out to the library's function of that name (null when missing); false when missing.
    template <class F>
    bool Resolve(const char* name, F& out) const
    {
        out = m_handle ? reinterpret_cast<F>(dlsym(m_handle, name)) : nullptr;
        return out != nullptr;
    }

private:
    void* m_handle;
};
