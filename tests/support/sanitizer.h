#pragma once

// Whether the test program was built with a sanitizer (README.md, "Tests":
// TESMOND_SANITIZE). A sanitizer keeps memory of its own (shadow memory,
// freed blocks held back to catch a use after free), so a check of the
// process's memory peak says nothing there: such a check is skipped, with
// the reason, once every other check of its test has run.

#include <QtTest>

#if defined(__SANITIZE_ADDRESS__)
#define TESMOND_SANITIZER "AddressSanitizer"
#elif defined(__SANITIZE_THREAD__)
#define TESMOND_SANITIZER "ThreadSanitizer"
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESMOND_SANITIZER "AddressSanitizer"
#elif __has_feature(thread_sanitizer)
#define TESMOND_SANITIZER "ThreadSanitizer"
#elif __has_feature(memory_sanitizer)
#define TESMOND_SANITIZER "MemorySanitizer"
#endif
#endif

namespace Sanitizer {

// The sanitizer built in, or null.
constexpr const char* builtIn()
{
#ifdef TESMOND_SANITIZER
    return TESMOND_SANITIZER;
#else
    return nullptr;
#endif
}

} // namespace Sanitizer

// Ends the test function as skipped where a sanitizer is built in, saying
// which check was left out: put it right before a check of the memory peak,
// after every other check.
#define TESMOND_SKIP_MEMORY_CHECK_UNDER_SANITIZER()                                                  \
    do {                                                                                           \
        if (Sanitizer::builtIn())                                                                  \
            QSKIP(qPrintable(QStringLiteral("the memory peak is not checked under %1, which keeps " \
                                            "memory of its own")                                   \
                                 .arg(QLatin1String(Sanitizer::builtIn()))));                      \
    } while (false)
