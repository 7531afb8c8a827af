/*
 * Runs X11ClipboardReader against a live X server, with separate processes (xclip or a scriptable
 * owner program) holding the clipboard. The fixture's own() starts such a process and returns once
 * the reader's selection serial has moved; a test then calls refresh() and checks item_count(),
 * item_types(), types() and read(). That order matters: refresh() has to follow the owner change,
 * and the returned Process has to stay in scope while its data is read, because the selection ends
 * with its owner. Two parameterized suites cover how targets map to types and how broken owners
 * are survived. The last test starts an X server of its own and does without the fixture.
 */
#include "platform/x11/clipboard_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <thread>

#include "support/process.h"
#include "support/temp_dir.h"

namespace quill::platform::x11 {
namespace {

using namespace std::chrono_literals;
using test::Process;
using Status = ClipboardRead::Status;

// The macro has to come from the build and expand to a string literal; owner() uses it as argv[0].
constexpr const char* owner_program = QUILLSTACK_CLIPBOARD_OWNER;

// Copies the bytes into a string of its own, so it can be called on the temporary that read()
// returns.
std::string text_of(const ClipboardRead& read) { return std::string(as_text(read.data)); }

class ClipboardReaderTest : public ::testing::Test {
protected:
    // A skip or a fatal failure here keeps gtest from running the test body, so tests can use
    // `reader` without checking it for null.
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X server (run through with-x11.sh)";
        auto opened = X11ClipboardReader::open();
        ASSERT_TRUE(opened) << opened.error().chain();
        reader = std::move(*opened);
    }

    // Waits until the reader has seen the owner change that `start` makes.
    void wait_for_change(std::int64_t before) {
        // `before` has to be sampled ahead of whatever causes the change; sampled later, it may
        // already include the change and the loop runs into the deadline. The ASSERT leaves this
        // function alone: the caller carries on, with the failure recorded.
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (reader->selection_serial() == before) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the clipboard owner never changed";
            std::this_thread::sleep_for(5ms);
        }
    }

    // A client that takes the clipboard; ready once the reader has seen it do so. The
    // previous owner's exit reaches the reader as a change of its own, a little later:
    // let that settle first, or it would pass for the new owner's.
    std::int64_t settled_selection_serial() {
        // Returns once two samples taken 50 ms apart agree. With serials 3, 4, 4 the first
        // comparison differs, the second matches, and 4 is returned after about 100 ms.
        std::int64_t count = reader->selection_serial();
        for (;;) {
            std::this_thread::sleep_for(50ms);
            std::int64_t now = reader->selection_serial();
            if (now == count) return count;
            count = now;
        }
    }

    // Sampling, starting and waiting have to stay in this order, so that the change waited for is
    // the one the new process makes. The caller owns the process and has to keep it: destroying it
    // closes the owner's connection and empties the clipboard.
    std::unique_ptr<Process> own(std::vector<std::string> argv) {
        std::int64_t before = settled_selection_serial();
        auto process = std::make_unique<Process>(std::move(argv), std::map<std::string, std::optional<std::string>>{});
        wait_for_change(before);
        return process;
    }

    // Puts the owner program in front of the arguments. In these, `--text` is followed by a target
    // name and its content, and `--data` by a target name and the path of a file holding the
    // content.
    std::unique_ptr<Process> owner(std::vector<std::string> args) {
        std::vector<std::string> argv{std::string(owner_program)};
        std::ranges::move(args, std::back_inserter(argv));
        return own(std::move(argv));
    }

    // The data goes through a file: xclip reads it before taking the clipboard.
    std::unique_ptr<Process> xclip(std::string target, const std::string& input) {
        // The counter gives each copy within a test a file of its own (xclip-1, xclip-2), so a
        // second copy does not overwrite the input of the first.
        auto path = write_file("xclip-" + std::to_string(++files), input);
        // `-quiet` keeps xclip in the foreground. Without it xclip forks into the background, and
        // the Process held here would no longer be the one that owns the clipboard.
        return own({"/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-t", std::move(target), path.string()});
    }

    std::filesystem::path write_file(const std::string& name, const std::string& data) {
        auto path = folder / name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before any process is given its path. Binary mode keeps the bytes as they are.
        std::ofstream(path, std::ios::binary) << data;
        return path;
    }

    // Null until SetUp has opened it.
    std::unique_ptr<X11ClipboardReader> reader;
    test::TempDir folder;
    int files = 0;
};

TEST_F(ClipboardReaderTest, PlainTextFromXclip) {
    // `copy` is not used again but has to be named: a discarded result would end xclip at once and
    // take the selection with it.
    auto copy = xclip("UTF8_STRING", "Привіт, світ");
    reader->refresh();
    ASSERT_EQ(reader->item_count(), 1u);
    EXPECT_EQ(reader->item_types(0), std::vector<std::string>{"public.utf8-plain-text"});
    EXPECT_EQ(reader->types(), std::vector<std::string>{"public.utf8-plain-text"});
    // The third argument is the caller's byte budget; std::nullopt sets none.
    ClipboardRead read = reader->read(0, "public.utf8-plain-text", std::nullopt);
    ASSERT_EQ(read.status, Status::Data);
    EXPECT_EQ(text_of(read), "Привіт, світ");
    // A type that is not on offer and an item index past the end both come back as Missing, so
    // callers need no bounds check before read().
    EXPECT_EQ(reader->read(0, "public.html", std::nullopt).status, Status::Missing);
    EXPECT_EQ(reader->read(1, "public.utf8-plain-text", std::nullopt).status, Status::Missing);
}

TEST_F(ClipboardReaderTest, HtmlAloneFromXclip) {
    auto copy = xclip("text/html", "<b>bold</b>");
    reader->refresh();
    ASSERT_EQ(reader->item_count(), 1u);
    EXPECT_EQ(reader->item_types(0), std::vector<std::string>{"public.html"});
    EXPECT_EQ(text_of(reader->read(0, "public.html", std::nullopt)), "<b>bold</b>");
}

TEST_F(ClipboardReaderTest, PngFromXclip) {
    // The explicit length is needed because the literal contains zero bytes; without it the string
    // would stop at the first one. It counts 8 signature bytes, 4 length bytes and the 4 letters
    // of IHDR.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    png += std::string(5000, '\x42');
    auto copy = xclip("image/png", png);
    reader->refresh();
    ASSERT_EQ(reader->item_count(), 1u);
    EXPECT_EQ(reader->item_types(0), std::vector<std::string>{"public.png"});
    ClipboardRead read = reader->read(0, "public.png", std::nullopt);
    ASSERT_EQ(read.status, Status::Data);
    // Compared inside EXPECT_TRUE so that a failure does not print 5016 bytes of binary data.
    EXPECT_TRUE(text_of(read) == png);
}

// What the reader makes of an owner's targets: the types of the one item, and what reading each gives.
struct Offering {
    // Becomes the suffix of the test name, so it has to be unique in the suite and use only
    // characters gtest accepts there: ASCII letters, digits and underscores.
    const char* name;
    std::vector<std::string> owner_args;
    // Compared as a whole vector, so the order of the types counts too.
    std::vector<std::string> item_types;
    // Pairs of type and expected text. A type may be listed in item_types and left out here, in
    // which case its content is not checked.
    std::vector<std::pair<std::string, std::string>> reads;
};

// Joins the fixture's live reader with gtest's parameter, so that each Offering runs as a test
// with its own reader.
class OfferingTest : public ClipboardReaderTest, public ::testing::WithParamInterface<Offering> {};

TEST_P(OfferingTest, MapsTargetsToTypes) {
    const Offering& offering = GetParam();
    auto copy = owner(offering.owner_args);
    reader->refresh();
    ASSERT_EQ(reader->item_count(), 1u);
    EXPECT_EQ(reader->item_types(0), offering.item_types);
    // With a single item, the clipboard-wide list has to equal that item's list.
    EXPECT_EQ(reader->types(), offering.item_types);
    for (auto& [type, expected] : offering.reads) {
        ClipboardRead read = reader->read(0, type, std::nullopt);
        ASSERT_EQ(read.status, Status::Data) << type;
        EXPECT_EQ(text_of(read), expected) << type;
    }
}

// Firefox's form, UTF-16LE with a byte-order mark, in hexadecimal: arguments cannot carry zero bytes.
const std::string moz_url_hex = [] {
    // The text is a URL, a newline, then the page title; the MozUrlInUtf16 case expects these back
    // as public.url and public.url-name, without the byte-order mark.
    std::u16string text = u"\uFEFFhttps://example.org/ü\nExample — page";
    std::string hex;
    // Writes the low byte of each unit first, which is what makes it little-endian: the mark
    // U+FEFF becomes "fffe" and 'h' (0x68) becomes "6800".
    for (char16_t unit : text)
        for (unsigned byte : {unsigned(unit & 0xFF), unsigned(unit >> 8)}) {
            // Two hexadecimal digits and the terminating zero that snprintf writes.
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", byte);
            hex += pair;
        }
    return hex;
}();

// The order in which an owner lists its targets does not decide which text wins: the charset=utf-8
// target comes second in the Prefers case and is still chosen, and when it is refused the read
// moves on to UTF8_STRING. STRING is Latin-1, so the single byte E9 has to come back as the two
// UTF-8 bytes of "é". Targets that belong to the selection protocol or are legacy text forms add
// no types, while unknown names pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Targets, OfferingTest,
    ::testing::Values(
        Offering{"HtmlWithText",
                 {"--text", "text/html", "<i>x</i>", "--text", "UTF8_STRING", "x"},
                 {"public.html", "public.utf8-plain-text"},
                 {{"public.html", "<i>x</i>"}, {"public.utf8-plain-text", "x"}}},
        Offering{"PrefersCharsetUtf8OverUtf8String",
                 {"--text", "UTF8_STRING", "from utf8_string", "--text", "text/plain;charset=utf-8", "from mime"},
                 {"public.utf8-plain-text"},
                 {{"public.utf8-plain-text", "from mime"}}},
        Offering{"FallsBackWhenThePreferredIsRefused",
                 {"--text", "text/plain;charset=utf-8", "never", "--text", "UTF8_STRING", "fallback", "--refuse",
                  "text/plain;charset=utf-8"},
                 {"public.utf8-plain-text"},
                 {{"public.utf8-plain-text", "fallback"}}},
        Offering{"Latin1String",
                 {"--text", "STRING", "caf\xe9"},
                 {"public.utf8-plain-text"},
                 {{"public.utf8-plain-text", "café"}}},
        Offering{"SkipsInternalTargets",
                 {"--text", "TIMESTAMP", "1", "--text", "MULTIPLE", "", "--text", "TEXT", "t", "--text",
                  "COMPOUND_TEXT", "t", "--text", "SAVE_TARGETS", "", "--text", "UTF8_STRING", "t"},
                 {"public.utf8-plain-text"},
                 {{"public.utf8-plain-text", "t"}}},
        Offering{"MozUrlInUtf16",
                 {"--hex", "text/x-moz-url", moz_url_hex},
                 {"public.url", "public.url-name"},
                 {{"public.url", "https://example.org/ü"}, {"public.url-name", "Example — page"}}},
        Offering{
            "RtfAndOtherImages",
            {"--text", "application/rtf", "{\\rtf1 a}", "--text", "image/webp", "RIFF", "--text", "image/bmp", "BM"},
            {"public.rtf", "public.webp", "com.microsoft.bmp"},
            {{"public.rtf", "{\\rtf1 a}"}, {"public.webp", "RIFF"}, {"com.microsoft.bmp", "BM"}}},
        Offering{"UnknownTargetsKeepTheirNames",
                 {"--text", "org.nspasteboard.TransientType", "", "--text", "chromium/x-web-custom-data", "z"},
                 {"org.nspasteboard.TransientType", "chromium/x-web-custom-data"},
                 {{"chromium/x-web-custom-data", "z"}}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(ClipboardReaderTest, UriListGivesOneItemPerFile) {
    // The line starting with '#' is a comment in this format and must not become an item, so four
    // lines give three items. Percent escapes stay as they are: "b%20c.png" is not decoded.
    auto copy =
        xclip("text/uri-list", "# copied\r\nfile:///home/u/a.txt\r\nfile:///home/u/b%20c.png\r\nfile:///tmp/d\r\n");
    reader->refresh();
    ASSERT_EQ(reader->item_count(), 3u);
    std::vector<std::string> expected{"file:///home/u/a.txt", "file:///home/u/b%20c.png", "file:///tmp/d"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(reader->item_types(i), std::vector<std::string>{"public.file-url"});
        EXPECT_EQ(text_of(reader->read(i, "public.file-url", std::nullopt)), expected[i]);
    }
    // The first URI is 20 bytes long, so a budget of 5 gives TooLarge rather than a shortened
    // value.
    EXPECT_EQ(reader->read(0, "public.file-url", 5).status, Status::TooLarge);
}

TEST_F(ClipboardReaderTest, GnomeFileListWinsOverTheTextBesideIt) {
    // The first line, "copy", names the operation and is not an entry; the two lines after it make
    // the two items. The scheme decides the type: file: gives public.file-url, sftp: gives
    // public.url. The plain text adds neither an item nor a type.
    auto copy = owner({"--text", "x-special/gnome-copied-files", "copy\nfile:///a\nsftp://host/b", "--text",
                       "UTF8_STRING", "/a\nsftp://host/b"});
    reader->refresh();
    ASSERT_EQ(reader->item_count(), 2u);
    EXPECT_EQ(reader->item_types(0), std::vector<std::string>{"public.file-url"});
    EXPECT_EQ(reader->item_types(1), std::vector<std::string>{"public.url"});
    EXPECT_EQ(text_of(reader->read(1, "public.url", std::nullopt)), "sftp://host/b");
}

TEST_F(ClipboardReaderTest, UriListOfWebLinksBesideOtherContentIsLeftOut) {
    // No entry in the list is a file, and the text already carries the link, so one item with the
    // text type alone remains. A list of files, in contrast, is split into one item per file.
    auto copy =
        owner({"--text", "text/uri-list", "https://example.org/\r\n", "--text", "UTF8_STRING", "https://example.org/"});
    reader->refresh();
    ASSERT_EQ(reader->item_count(), 1u);
    EXPECT_EQ(reader->item_types(0), std::vector<std::string>{"public.utf8-plain-text"});
}

TEST_F(ClipboardReaderTest, PasswordManagerHint) {
    {
        // The inner block ends this owner before the next one starts. own() then lets the serial
        // settle, so that this exit is not mistaken for the second owner's arrival.
        auto copy = owner({"--text", "UTF8_STRING", "hunter2", "--text", "x-kde-passwordManagerHint", "secret"});
        reader->refresh();
        std::vector<std::string> expected{"public.utf8-plain-text", "org.nspasteboard.ConcealedType"};
        EXPECT_EQ(reader->types(), expected);
        ASSERT_EQ(reader->item_count(), 1u);
        EXPECT_EQ(reader->item_types(0), expected);
    }
    // The presence of the hint is not enough: a readable value other than "secret" leaves the
    // content unmarked.
    auto copy = owner({"--text", "UTF8_STRING", "hello", "--text", "x-kde-passwordManagerHint", "accepted"});
    reader->refresh();
    EXPECT_EQ(reader->types(), std::vector<std::string>{"public.utf8-plain-text"});
}

TEST_F(ClipboardReaderTest, AHintThatCannotBeReadCountsAsSecret) {
    // The owner lists the hint among its targets but refuses to hand it over, so its value stays
    // unknown. The reader has to mark the content as concealed then, since treating the failure as
    // "no hint" could expose a password.
    auto copy = owner({"--text", "UTF8_STRING", "hunter2", "--text", "x-kde-passwordManagerHint", "secret", "--refuse",
                       "x-kde-passwordManagerHint"});
    reader->refresh();
    auto types = reader->types();
    EXPECT_NE(std::ranges::find(types, "org.nspasteboard.ConcealedType"), types.end());
}

TEST_F(ClipboardReaderTest, HintVariantsThatMustNotSlipThrough) {
    // Brings "secret" to 76 bytes and "accepted" to 78, past the length the reader takes in for a
    // hint.
    const std::string padding(70, ' ');
    // The first four differ from "secret" in letter case or surrounding whitespace, which must not
    // matter. The incremental ones split the word, for instance into SE, CR, ET, so the pieces
    // have to be joined before comparing. The last claims 8 bytes and brings 76, so the length
    // check has to count what arrives and not trust the claim.
    const std::vector<std::vector<std::string>> variants{
        {"--text", "x-kde-passwordManagerHint", "secret\r\n"},
        {"--text", "x-kde-passwordManagerHint", " \tsecret "},
        {"--text", "x-kde-passwordManagerHint", "SECRET"},
        {"--text", "x-kde-passwordManagerHint", "Secret\n"},
        {"--incr", "2", "--text", "x-kde-passwordManagerHint", "SECRET"},
        {"--incr", "3", "--text", "x-kde-passwordManagerHint", " Secret "},
        // Too long to be read in full, so taken as the worst case: "secret" may hide behind it.
        {"--text", "x-kde-passwordManagerHint", "secret" + padding},
        {"--text", "x-kde-passwordManagerHint", "accepted" + padding},
        // An incremental transfer that claims fewer bytes than it brings.
        {"--incr", "16", "--incr-claim", "8", "--text", "x-kde-passwordManagerHint", "secret" + padding},
    };
    for (const auto& variant : variants) {
        std::vector<std::string> args{"--text", "UTF8_STRING", "hunter2"};
        args.insert(args.end(), variant.begin(), variant.end());
        // Lives for one pass of the loop, so each variant is offered by an owner of its own.
        auto copy = owner(args);
        reader->refresh();
        auto types = reader->types();
        // The mark has to appear both in the clipboard-wide list and on the item, as a caller may
        // consult either one.
        EXPECT_NE(std::ranges::find(types, "org.nspasteboard.ConcealedType"), types.end()) << variant.back();
        ASSERT_EQ(reader->item_count(), 1u);
        auto item_types = reader->item_types(0);
        EXPECT_NE(std::ranges::find(item_types, "org.nspasteboard.ConcealedType"), item_types.end());
    }
}

TEST_F(ClipboardReaderTest, NoOwnerGivesNoItems) {
    auto copy = owner({"--text", "UTF8_STRING", "short-lived"});
    // Sampled while the owner is still alive; taken after the reset, the sample could already
    // include the loss, and the wait would time out.
    std::int64_t before = reader->selection_serial();
    copy.reset();  // the owner's connection closes, and the selection with it
    wait_for_change(before);
    reader->refresh();
    EXPECT_EQ(reader->item_count(), 0u);
    EXPECT_TRUE(reader->types().empty());
    // Reading is still allowed with no items and reports Missing.
    EXPECT_EQ(reader->read(0, "public.utf8-plain-text", std::nullopt).status, Status::Missing);
}

TEST_F(ClipboardReaderTest, SelectionSerialRisesOnEachCopyAndNotOnReads) {
    std::int64_t start = reader->selection_serial();
    auto first = xclip("UTF8_STRING", "one");
    // Can be read straight away, because xclip() returns only after the reader has seen the new
    // owner.
    std::int64_t after_first = reader->selection_serial();
    EXPECT_GT(after_first, start);
    reader->refresh();
    // The result is dropped on purpose: what counts is that neither the refresh nor the read moves
    // the serial.
    reader->read(0, "public.utf8-plain-text", std::nullopt);
    EXPECT_EQ(reader->selection_serial(), after_first);
    // `first` is still running here, so the serial rises because ownership is taken over, not
    // because an owner exits.
    auto second = xclip("UTF8_STRING", "two");
    EXPECT_GT(reader->selection_serial(), after_first);
    reader->refresh();
    EXPECT_EQ(text_of(reader->read(0, "public.utf8-plain-text", std::nullopt)), "two");
}

// Owners that hang, answer garbage or stall: the reader gives nothing of theirs, and the next
// owner is read as ever.
struct Misbehaving {
    // Used as the test name suffix, under the same naming rules as in Offering.
    const char* name;
    std::vector<std::string> owner_args;
    std::optional<std::size_t> items;  // what a look finds; not asserted where nothing is set
    const char* read_type;             // read from the first item when it has one: Missing
};

// Gives each misbehaving owner a fresh reader, so one case cannot disturb the next.
class MisbehavingOwnerTest : public ClipboardReaderTest, public ::testing::WithParamInterface<Misbehaving> {};

TEST_P(MisbehavingOwnerTest, GivesNothingAndTheNextOwnerIsReadAgain) {
    const Misbehaving& owner_case = GetParam();
    {
        // Ends with the block, so the bad owner is gone before the good one starts. The reader
        // itself is kept, which is the point: a failed exchange must leave nothing behind that
        // spoils the next.
        auto bad = owner(owner_case.owner_args);
        reader->refresh();
        if (owner_case.items) {
            ASSERT_EQ(reader->item_count(), *owner_case.items);
        }
        // An owner whose target list could not be had leaves no item to read from.
        if (reader->item_count() > 0) {
            EXPECT_EQ(reader->read(0, owner_case.read_type, std::nullopt).status, Status::Missing);
        }
    }
    auto fine = owner({"--text", "UTF8_STRING", "answered"});
    reader->refresh();
    // "answered" appears in none of the bad owners' data, so a leftover from the earlier exchange
    // cannot pass for it.
    EXPECT_EQ(text_of(reader->read(0, "public.utf8-plain-text", std::nullopt)), "answered");
}

// The expected count depends on where the owner fails. Without a usable target list there are 0
// items; when the list arrives but the data does not, there is 1 item whose read gives Missing.
// The stalling owner stops after two pieces, 8192 of its 100000 bytes, and such a partial transfer
// must not be returned as data.
INSTANTIATE_TEST_SUITE_P(
    Owners, MisbehavingOwnerTest,
    ::testing::Values(
        Misbehaving{"HangsOnTargets", {"--hang", "--text", "UTF8_STRING", "never"}, 0, "public.utf8-plain-text"},
        Misbehaving{"HangsOnData", {"--hang-data", "--text", "UTF8_STRING", "never"}, 1, "public.utf8-plain-text"},
        Misbehaving{"GarbageTargets", {"--garbage-targets", "--text", "UTF8_STRING", "x"}, 0, "public.utf8-plain-text"},
        Misbehaving{"EmptyAnswer", {"--empty-answer", "--text", "UTF8_STRING", "x"}, 1, "public.utf8-plain-text"},
        Misbehaving{"StallsAnIncrementalTransfer",
                    {"--incr", "4096", "--stall-after", "2", "--text", "image/png", std::string(100000, 'p')},
                    std::nullopt,
                    "public.png"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(ClipboardReaderTest, BudgetSmallerThanTheData) {
    auto copy = owner({"--text", "image/png", std::string(100000, 'p'), "--text", "UTF8_STRING", "caption"});
    reader->refresh();
    // The budget is inclusive: 100000 bytes do not fit in 99999 but do fit in 100000, and
    // "caption" fits in 7 but not in 6. Interleaving the reads also shows that a TooLarge result
    // does not stop later reads of the same owner.
    EXPECT_EQ(reader->read(0, "public.png", 99999).status, Status::TooLarge);
    EXPECT_EQ(reader->read(0, "public.utf8-plain-text", 7).status, Status::Data);
    EXPECT_EQ(reader->read(0, "public.utf8-plain-text", 6).status, Status::TooLarge);
    ClipboardRead read = reader->read(0, "public.png", 100000);
    ASSERT_EQ(read.status, Status::Data);
    EXPECT_EQ(read.data.size(), 100000u);
}

std::string random_bytes(std::size_t size) {
    // The fixed seed yields the same bytes on every run. Varied content matters for the
    // incremental tests: a dropped, repeated or swapped piece would go unnoticed in a run of equal
    // bytes.
    std::mt19937 engine(7);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(engine());
    return out;
}

TEST_F(ClipboardReaderTest, IncrementalTransferOfSeveralMiB) {
    // The odd 17 bytes make the last piece a short one: with pieces of 262144 bytes, 12 full ones
    // are followed by one of 17.
    std::string data = random_bytes(3 * 1024 * 1024 + 17);
    auto path = write_file("big.png", data);
    // Passed by path because several MiB do not fit in a command-line argument.
    auto copy = owner({"--incr", "262144", "--data", "image/png", path.string()});
    reader->refresh();
    ClipboardRead read = reader->read(0, "public.png", std::nullopt);
    ASSERT_EQ(read.status, Status::Data);
    EXPECT_TRUE(text_of(read) == data);
    // Over budget the transfer is dropped; the owner still finishes and answers the next read.
    EXPECT_EQ(reader->read(0, "public.png", 1024 * 1024).status, Status::TooLarge);
    // A budget of exactly the data's size has to succeed, and it has to do so right after the
    // dropped transfer, with none of the old pieces mixed in.
    read = reader->read(0, "public.png", data.size());
    ASSERT_EQ(read.status, Status::Data);
    EXPECT_EQ(read.data.size(), data.size());
}

// The announced size already tells: no piece is fetched. This owner sends one piece
// and then nothing, so a reader that started fetching would wait for the rest in vain.
TEST_F(ClipboardReaderTest, IncrementalTransferAnnouncedOverBudgetIsRefusedAtOnce) {
    auto copy = owner({"--incr", "4096", "--stall-after", "1", "--text", "image/png", std::string(100000, 'p')});
    reader->refresh();
    // The same kind of stalled owner gives Missing when it is read without a budget, so TooLarge
    // here shows that the decision came from the announced 100000 bytes and not from a timeout.
    EXPECT_EQ(reader->read(0, "public.png", 50000).status, Status::TooLarge);
}

TEST_F(ClipboardReaderTest, IncrementalOwnerThatUnderstatesItsSize) {
    auto path = write_file("big.png", random_bytes(2 * 1024 * 1024));
    // The claim of 16 bytes passes any check against the budget, so the reader has to count the
    // bytes as they come in. With pieces of 65536 bytes, 16 of them reach exactly 1 MiB and the
    // 17th goes over.
    auto copy = owner({"--incr", "65536", "--incr-claim", "16", "--data", "image/png", path.string()});
    reader->refresh();
    EXPECT_EQ(reader->read(0, "public.png", 1024 * 1024).status, Status::TooLarge);
}

// An X server without XFixes tells nobody of a new owner: the reader asks for the owner on each
// look, and the capture polls it.
TEST(ClipboardReaderWithoutXFixes, ANewOwnerIsSeenByPolling) {
    auto xvfb_program = test::find_program("Xvfb");
    if (!xvfb_program) GTEST_SKIP() << "Xvfb is not installed";
    // `-displayfd 1` lets Xvfb pick a free display number and write it to its standard output, so
    // the test cannot collide with a server already running. `-extension XFIXES` turns that
    // extension off.
    Process xvfb({*xvfb_program, "-displayfd", "1", "-extension", "XFIXES", "-nolisten", "tcp"}, {});
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + 20s;
    // Waits for the newline and not just for some output, as the number could otherwise be read
    // half written.
    while ((number = xvfb.out()).find('\n') == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "Xvfb did not start: " << xvfb.err();
        std::this_thread::sleep_for(20ms);
    }
    // Output of "99\n" gives the display name ":99".
    std::string display = ":" + number.substr(0, number.find('\n'));
    auto opened = X11ClipboardReader::open(display);
    ASSERT_TRUE(opened) << opened.error().chain();
    // Refers to the object owned by `opened`, which therefore has to stay in scope to the end of
    // the test.
    X11ClipboardReader& reader = **opened;
    EXPECT_FALSE(reader.reports_changes());

    test::TempDir folder;
    auto path = folder.path() / "copy";
    std::ofstream(path) << "seen without XFixes";
    // Taken before xclip starts, as the loop below looks for a difference from this value.
    std::int64_t before = reader.selection_serial();
    // DISPLAY is set for this child alone, so xclip goes to the private server whatever display
    // the test itself runs under.
    Process xclip({"/usr/bin/xclip", "-quiet", "-selection", "clipboard", path.string()}, {{"DISPLAY", display}});
    // With no change events to rely on, calling selection_serial() is itself the poll that
    // discovers the new owner; no refresh() is needed for the serial to move.
    while (reader.selection_serial() == before) {
        // Extends the deadline set for the server's start, so the limit is 30 seconds counted from
        // then, not 10 seconds from here.
        ASSERT_LT(std::chrono::steady_clock::now(), deadline + 10s) << "the new owner was never seen";
        std::this_thread::sleep_for(20ms);
    }
    reader.refresh();
    ASSERT_EQ(reader.item_count(), 1u);
    EXPECT_EQ(text_of(reader.read(0, "public.utf8-plain-text", std::nullopt)), "seen without XFixes");
    xclip.signal(SIGTERM);
    xvfb.signal(SIGTERM);
}

}  // namespace
}  // namespace quill::platform::x11
