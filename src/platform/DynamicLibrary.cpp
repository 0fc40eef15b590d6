/*
 * Holds one dlopen handle at a time. Moving the object hands the handle over, and the destructor,
 * Load and assignment all close the handle held before.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

DynamicLibrary::~DynamicLibrary() {
    Unload();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(other.handle_) {
    other.handle_ = nullptr;
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    // Without this check, a self-move would close the handle and then keep the closed one.
    if (this != &other) {
        Unload();
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

bool DynamicLibrary::Load(const std::string& name) {
    Unload();
    if (name.empty()) {
        return false;
    }
    // RTLD_NOW resolves every symbol at load time, so a library with missing symbols fails here
    // rather than at a later call.
    handle_ = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle_ != nullptr;
}

void DynamicLibrary::Unload() {
    if (handle_ != nullptr) {
        ::dlclose(handle_);
        handle_ = nullptr;
    }
}

void* DynamicLibrary::Symbol(const std::string& name) const {
    if (handle_ == nullptr || name.empty()) {
        return nullptr;
    }
    return ::dlsym(handle_, name.c_str());
}
