// A CLIPBOARD owner for the tests: offers the given targets, and can misbehave the
// ways real owners do. Prints "ready" once it owns the selection; exits when it loses it.
//
//   clipboard_owner [options] (--data TARGET FILE | --text TARGET TEXT)...
//     --hex TARGET HEX    data given in hexadecimal
//     --hang              answer nothing, not even TARGETS
//     --hang-data         answer TARGETS only
//     --refuse TARGET     list TARGET but refuse to convert it
//     --incr CHUNK        send data in pieces of CHUNK bytes (INCR)
//     --incr-claim N      announce N bytes for an incremental transfer
//     --stall-after N     send no piece after the Nth
//     --garbage-targets   answer TARGETS with atoms that do not exist
//     --empty-answer      report success without writing the property

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Offer {
    std::string target;
    std::string data;
    // Stays XCB_NONE while the arguments are parsed, since there is no connection yet; main fills
    // it in before taking the selection.
    xcb_atom_t atom = XCB_NONE;
};

// With the defaults the owner behaves properly: it lists its targets and sends each one whole.
struct Options {
    std::vector<Offer> offers;
    std::vector<std::string> refused;
    bool hang = false;
    bool hang_data = false;
    // Zero means that data goes out in a single property; a larger value switches every data
    // answer to INCR.
    std::size_t incr_chunk = 0;
    std::optional<std::uint32_t> incr_claim;
    std::optional<int> stall_after;
    bool garbage_targets = false;
    bool empty_answer = false;
};

// Progress of one incremental answer, kept between events because the requestor sets the pace.
// `data` points into the options' offers, which must not be changed or moved while a transfer is
// open.
struct Transfer {
    xcb_window_t requestor;
    xcb_atom_t property;
    xcb_atom_t type;
    const std::string* data;
    std::size_t offset = 0;
    int pieces = 0;
};

// Also ends the program when the X server or the selection cannot be had, so exit status 2 covers
// more than bad arguments.
[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr, "clipboard_owner: %s\n", why);
    std::exit(2);
}

// Waits for the server's reply. The 0 asks for the atom to be created if it does not exist yet, so
// new target names work. The reply belongs to the caller and has to be freed.
xcb_atom_t intern(xcb_connection_t* c, const std::string& name) {
    auto reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    if (reply == nullptr) usage("cannot intern an atom");
    xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Moves i on to the value it returns, so the loop's own increment then lands on the next
        // option.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) usage("missing value");
            return argv[++i];
        };
        if (arg == "--data") {
            // Taken in a statement of its own because each call to next() consumes an argument:
            // the target has to be read before the file name.
            std::string target = next();
            std::ifstream in(next(), std::ios::binary);
            if (!in) usage("cannot read a data file");
            std::stringstream buffer;
            buffer << in.rdbuf();
            options.offers.push_back({target, buffer.str()});
        } else if (arg == "--text") {
            std::string target = next();
            options.offers.push_back({target, next()});
        } else if (arg == "--hex") {
            std::string target = next();
            std::string hex = next();
            std::string data;
            // Reads two digits per byte, so "4a6f" becomes the bytes 0x4A and 0x6F. A single digit
            // left at the end is ignored.
            for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
                data.push_back(static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16)));
            options.offers.push_back({target, data});
        } else if (arg == "--refuse") {
            options.refused.push_back(next());
        } else if (arg == "--hang") {
            options.hang = true;
        } else if (arg == "--hang-data") {
            options.hang_data = true;
        } else if (arg == "--incr") {
            options.incr_chunk = std::stoul(next());
        } else if (arg == "--incr-claim") {
            options.incr_claim = static_cast<std::uint32_t>(std::stoul(next()));
        } else if (arg == "--stall-after") {
            options.stall_after = std::stoi(next());
        } else if (arg == "--garbage-targets") {
            options.garbage_targets = true;
        } else if (arg == "--empty-answer") {
            options.empty_answer = true;
        } else {
            usage("unknown option");
        }
    }
    return options;
}

// Tells the requestor that its request has been dealt with. `property` names where the answer was
// put, and XCB_NONE means refusal. The other fields are copied from the request so that the
// requestor can match the two. The flush is needed because the main loop goes on to block while
// waiting for events, which would leave the message in the output buffer.
void notify(xcb_connection_t* c, const xcb_selection_request_event_t& request, xcb_atom_t property) {
    xcb_selection_notify_event_t event{};
    event.response_type = XCB_SELECTION_NOTIFY;
    event.time = request.time;
    event.requestor = request.requestor;
    event.selection = request.selection;
    event.target = request.target;
    event.property = property;
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parse(argc, argv);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even on failure, so the error has to be asked for.
    if (xcb_connection_has_error(c) != 0) usage("cannot connect to the display");
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t window = xcb_generate_id(c);
    // The window is not shown on screen; it exists because a selection must be owned by a window.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);

    xcb_atom_t clipboard = intern(c, "CLIPBOARD");
    xcb_atom_t targets = intern(c, "TARGETS");
    xcb_atom_t incr = intern(c, "INCR");
    // Done before the selection is taken, so every atom is known when the first request arrives.
    for (Offer& offer : options.offers) offer.atom = intern(c, offer.target);
    std::vector<xcb_atom_t> refused;
    for (const std::string& name : options.refused) refused.push_back(intern(c, name));

    xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
    // Setting the owner gives no reply of its own. Asking for the owner afterwards waits for the
    // server and confirms that this window won.
    auto owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
    if (owner == nullptr || owner->owner != window) usage("did not get the selection");
    std::free(owner);
    // std::endl flushes, so a program waiting on a pipe sees the word at once. It comes after the
    // ownership check, which means requests can be made as soon as it is read.
    std::cout << "ready" << std::endl;

    // Keyed by window and property, so transfers to several requestors, or to several properties
    // of one, can run side by side.
    std::map<std::pair<xcb_window_t, xcb_atom_t>, Transfer> transfers;
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        // The top bit marks events sent by another client. Clearing it treats them like the
        // server's own: 0x9E becomes 0x1E, a selection request.
        std::uint8_t type = event->response_type & 0x7F;
        if (type == XCB_SELECTION_CLEAR) {
            std::free(event);
            break;
        }
        // With --hang, requests go past both branches and are merely freed, so the requestor hears
        // nothing.
        if (type == XCB_SELECTION_REQUEST && !options.hang) {
            auto request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
            // Older clients may leave the property empty; the convention is then to use the target
            // atom as the property name.
            xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
            if (request.target == targets) {
                // TARGETS lists itself first, then the offers in command-line order, including
                // those that will be refused.
                std::vector<xcb_atom_t> list{targets};
                for (const Offer& offer : options.offers) list.push_back(offer.atom);
                if (options.garbage_targets) list = {0x7FFFFFF0u, 0x7FFFFFF1u, 0u, targets};
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                    static_cast<std::uint32_t>(list.size()), list.data());
                notify(c, request, property);
            } else if (!options.hang_data) {
                // The loop does not stop at a match, so if a target was given twice, the last one
                // supplies the data.
                const Offer* offer = nullptr;
                for (const Offer& candidate : options.offers)
                    if (candidate.atom == request.target) offer = &candidate;
                bool refuse = offer == nullptr;
                for (xcb_atom_t atom : refused) refuse = refuse || atom == request.target;
                if (refuse) {
                    notify(c, request, XCB_NONE);
                } else if (options.empty_answer) {
                    // Names a property that was not written, so the requestor is told of success
                    // but finds no data from this owner there.
                    notify(c, request, property);
                } else if (options.incr_chunk > 0) {
                    // By convention the INCR property holds a lower bound for the total size. The
                    // real size is used unless --incr-claim replaces it, and a claim of 0 counts
                    // as given.
                    std::uint32_t claim = options.incr_claim.value_or(static_cast<std::uint32_t>(offer->data.size()));
                    std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                    // The requestor asks for each piece by deleting the property, so this client
                    // must watch that window. Selecting the events before the notification is sent
                    // keeps the first deletion from being missed. Event masks are kept per client,
                    // so the requestor's own selection is unaffected.
                    xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &mask);
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, incr, 32, 1, &claim);
                    // A new request for the same window and property replaces a transfer still
                    // open there and starts again at offset 0.
                    transfers[{request.requestor, property}] = {request.requestor, property, offer->atom, &offer->data};
                    notify(c, request, property);
                } else {
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, offer->atom, 8,
                                        static_cast<std::uint32_t>(offer->data.size()), offer->data.data());
                    notify(c, request, property);
                }
            }
        } else if (type == XCB_PROPERTY_NOTIFY) {
            auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
            auto found = transfers.find({change->window, change->atom});
            // Writing a piece also raises a property event, with the state for a new value.
            // Reacting to deletions alone keeps the owner from overwriting a piece before it has
            // been read.
            if (change->state == XCB_PROPERTY_DELETE && found != transfers.end()) {
                Transfer& transfer = found->second;
                // Dropping the transfer makes later deletions find nothing, so the requestor waits
                // in vain. With N = 0 it gets the INCR announcement and no piece at all.
                if (options.stall_after && transfer.pieces >= *options.stall_after) {
                    transfers.erase(found);
                } else {
                    // For 10 bytes in chunks of 4 the lengths are 4, 4, 2 and then 0. The empty
                    // piece is the agreed end mark and counts as a piece too, so --stall-after 3
                    // sends all the data here but withholds the end.
                    std::size_t length = std::min(options.incr_chunk, transfer.data->size() - transfer.offset);
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, transfer.requestor, transfer.property, transfer.type,
                                        8, static_cast<std::uint32_t>(length), transfer.data->data() + transfer.offset);
                    transfer.offset += length;
                    ++transfer.pieces;
                    // Erased after the empty piece has been queued; `transfer` refers into the map
                    // and must not be used beyond this point.
                    if (length == 0) transfers.erase(found);
                    xcb_flush(c);
                }
            }
        }
        // `change` points into this event, so freeing has to wait until the branches are done. The
        // exit on losing the selection frees its event itself.
        std::free(event);
    }
    xcb_disconnect(c);
    return 0;
}
