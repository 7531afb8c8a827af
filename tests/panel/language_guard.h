#pragma once

#include "core/text.h"

namespace quill::test {

// Switches the interface language for one test and back afterwards.
class ScopedLanguage {
public:
    explicit ScopedLanguage(Language language) : old_(quill::language()) { set_language(language); }
    ~ScopedLanguage() { set_language(old_); }
    ScopedLanguage(const ScopedLanguage&) = delete;
    ScopedLanguage& operator=(const ScopedLanguage&) = delete;

private:
    Language old_;
};

}  // namespace quill::test
