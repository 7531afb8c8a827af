/*
 * Builds the surroundings of a Controller out of fakes. A test passes parts() to the controller's
 * constructor and then calls attach(), after which the same members serve to trigger events and to
 * read what the controller did. The controller gets pointers to these members, so this object must
 * outlive it.
 */
#pragma once

#include <string>

#include "app/controller.h"
#include "app/fake/fake_windows.h"
#include "core/channel.h"
#include "platform/fake/fake_dialogs.h"
#include "platform/fake/fake_hot_keys.h"
#include "platform/fake/fake_paste_access.h"
#include "platform/fake/fake_user_defaults.h"
#include "platform/fake/stepped_time.h"
#include "support/temp_dir.h"

namespace quill::test {

// Every desktop service and window of a controller as a double, on a history folder of its
// own; a test builds its controller from parts() and attaches the windows.
struct ControllerDoubles {
    ControllerDoubles() {
        auto [sender, receiver] = Channel<std::string>::make(8);
        status = std::move(sender);
        inbox = std::move(receiver);
    }

    app::ControllerParts parts() {
        app::ControllerParts parts;
        // One object is both clock and timers, so time.advance() moves the two together.
        parts.clock = &time;
        parts.timers = &time;
        parts.desktop = &desktop;
        parts.dialogs = &dialogs;
        parts.status_item = &tray;
        parts.paste_access = &paste_access;
        parts.defaults = &defaults;
        parts.hot_keys = hot_keys.factory();
        return parts;
    }

    void attach(app::Controller& controller) { controller.attach({&panel, &settings, &guide, &import}); }

    TempDir dir;
    platform::fake::SteppedTime time;
    platform::fake::FakeDialogs dialogs;
    platform::fake::FakePasteAccess paste_access{true};
    platform::fake::FakeUserDefaults defaults;
    platform::fake::FakeHotKeyDesktop hot_keys;
    app::fake::FakeDesktop desktop;
    app::fake::FakeStatusItem tray;
    app::fake::FakePanel panel;
    app::fake::FakeSettings settings;
    app::fake::FakeGuide guide;
    app::fake::FakeImport import;
    // Tests send through status; the controller reads from inbox, which parts() does not carry and
    // the test hands over itself.
    Channel<std::string>::Sender status;
    Channel<std::string>::Receiver inbox;
};

}  // namespace quill::test
