// KALIX_UNDER_ASAN is defined when AddressSanitizer is built in: gcc says
// so with __SANITIZE_ADDRESS__, clang only through __has_feature.
#ifndef KALIX_TESTS_UNDER_ASAN_H
#define KALIX_TESTS_UNDER_ASAN_H

#if defined(__SANITIZE_ADDRESS__)
#define KALIX_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KALIX_UNDER_ASAN 1
#endif
#endif

#endif
