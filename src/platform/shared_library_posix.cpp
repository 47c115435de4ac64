#include "platform/shared_library.h"

#include <dlfcn.h>

namespace orvelta {

bool loadLibraryFunctions(const char* library, const char* const* names, void** addresses, size_t count,
                          std::string& error) {
  // Bound at once: a function missing shows here, not in the middle of a run.
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    error = why != nullptr ? why : std::string(library) + ": cannot be loaded";
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    addresses[i] = dlsym(handle, names[i]);
    if (addresses[i] == nullptr) {
      error = std::string(library) + ": no function " + names[i];
      return false;
    }
  }
  return true;
}

}  // namespace orvelta
