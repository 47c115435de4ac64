#pragma once

namespace orvelta {

// Whether this build runs under a sanitizer. Their run-time libraries
// reserve terabytes of address space and make system calls of their own:
// a child process built with one gets no memory limit and no filter of its
// calls.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif
#else
constexpr bool kSanitizedBuild = false;
#endif

}  // namespace orvelta
