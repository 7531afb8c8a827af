#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "capture/recognition_worker.h"
#include "core/error.h"
#include "platform/dialogs.h"
#include "platform/images.h"
#include "store/sqlite.h"

namespace quill::panel {

// What the clip actions need of the panel that shows them.
class ClipActionsView {
public:
    virtual ~ClipActionsView() = default;
    // The clip they act on, or none.
    virtual std::optional<std::int64_t> selected_clip() const = 0;
    // The lower-cased words of the search on show.
    virtual std::vector<std::string> search_words() const = 0;
    // The alerts of the panel: Cancel or Delete; Save or Cancel with a text field. The panel
    // has the focus again when they return.
    virtual bool confirm(std::string_view message, std::string_view detail) = 0;
    virtual std::optional<std::string> ask_text(std::string_view message, std::string_view initial) = 0;
    // After a dialog: the panel takes the keyboard again.
    virtual void focus_panel() = 0;
    // A record changed: the list is read again, keeping the selected clip.
    virtual Result<> reload_keeping() = 0;
    virtual void show_status(std::string_view text) = 0;
    // Hands a link to the browser, files (present ones, as file URIs; none when every one has
    // gone) to the file manager; the panel closes when they went.
    virtual bool open_url(std::string_view url) = 0;
    virtual Result<> show_files(std::span<const std::string> uris) = 0;
    virtual void close_panel() = 0;
};

// The clip actions menu's items on the selected clip: preview, name, delete, recognise text,
// save the picture, pin and unpin, open.
class ClipActions {
public:
    ClipActions(ClipActionsView& view, store::Connection& store, platform::Dialogs& dialogs,
                platform::ImageCodec* images, const capture::RecognitionSender& recognition)
        : view_(view), store_(store), dialogs_(dialogs), images_(images), recognition_(recognition) {}

    Result<> preview();
    Result<> rename();
    Result<> remove();
    Result<> recognize_text();
    Result<> save_image();
    // Pins to `space`, or unpins with none.
    Result<> pin(std::optional<std::int64_t> space);
    Result<> open();

private:
    Result<std::int64_t> required_clip() const;

    ClipActionsView& view_;
    store::Connection& store_;
    platform::Dialogs& dialogs_;
    platform::ImageCodec* images_;
    const capture::RecognitionSender& recognition_;
};

}  // namespace quill::panel
