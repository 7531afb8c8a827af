/*
 * Keeps settings in an ordered map that tests can fill or read directly. Both writers check the
 * scripted failure first, so a failed write changes neither the map nor the count.
 */
#include "platform/fake/fake_user_defaults.h"

namespace quill::platform::fake {

std::optional<DefaultsValue> FakeUserDefaults::value(std::string_view key) const {
    auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

Result<> FakeUserDefaults::set(std::string_view key, DefaultsValue value) {
    if (failure) return fail(Error::plain(*failure));
    ++writes;
    values.insert_or_assign(std::string(key), std::move(value));
    return {};
}

Result<> FakeUserDefaults::remove(std::string_view key) {
    if (failure) return fail(Error::plain(*failure));
    ++writes;
    // Removing an absent key still succeeds, and has already counted as a write.
    if (auto found = values.find(key); found != values.end()) values.erase(found);
    return {};
}

}  // namespace quill::platform::fake
