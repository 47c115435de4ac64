#pragma once

#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace orvelta {

// Loads the shared library `library` (its file name as the system's loader
// finds it: "libsqlite3.so.0") and puts the address of each of the `count`
// functions named in `names` into `addresses`. For the libraries a run
// needs only now and then (the catalogue's, the unpackers'): each library
// loaded when the program starts costs every run the time to map and bind
// it, --version too, and most runs use neither. The library stays loaded.
// False, with the reason in `error` (the loader's, or the first function
// missing), when it can't be had. Linux only: the Windows build links them
// with the program.
bool loadLibraryFunctions(const char* library, const char* const* names, void** addresses, size_t count,
                          std::string& error);

// The functions of a library loaded when first needed: `Functions` is a
// struct of function pointers, one for each name given, in their order.
// bound() loads them the first time it is called, on whichever thread;
// what it returns and `functions` then hold for every later call.
template <typename Functions>
class LibraryFunctions {
 public:
  template <size_t Count>
  LibraryFunctions(const char* library, const char* const (&names)[Count])
      : library_(library), names_(names), count_(Count) {
    static_assert(sizeof(Functions) == Count * sizeof(void*), "one function pointer for each name");
  }

  // False, with the reason in `error`, when the library can't be had.
  bool bound(std::string& error) {
    std::call_once(once_, [this] {
      std::vector<void*> addresses(count_);
      loaded_ = loadLibraryFunctions(library_, names_, addresses.data(), count_, why_);
      // Function pointers from the loader's addresses, as its callers do.
      if (loaded_) std::memcpy(&functions, addresses.data(), sizeof functions);
    });
    if (!loaded_) error = why_;
    return loaded_;
  }

  Functions functions{};

 private:
  const char* const library_;
  const char* const* const names_;
  const size_t count_;
  std::once_flag once_;
  bool loaded_ = false;
  std::string why_;
};

}  // namespace orvelta
