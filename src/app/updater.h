#pragma once

#include <optional>
#include <string>

#include "core/text.h"

namespace quill::app {

struct UpdateRelease {
    std::string version;
    // The release's page, opened in the browser.
    std::string page;
};

// Checks the update feed in the background. Findings reach the controller as actions:
// 36 when an update was found, 37 when a check is over.
class Updater {
public:
    virtual ~Updater() = default;

    // `user_asked`: the answer of this check is kept for notice() even when there is no update.
    virtual void check(bool user_asked) = 0;
    virtual std::optional<UpdateRelease> available() const = 0;
    // What a check the user asked for found out ("up to date", or the feed's error), once.
    virtual std::optional<Text> take_notice() = 0;
};

}  // namespace quill::app
