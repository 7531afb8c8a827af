/*
 * Checks how English and Ukrainian wordings are chosen, filled in and carried through a chain of
 * errors, and how named threads run. The language is one setting for the whole process: the test
 * that switches it uses a guard, and the error tests expect English to be in force.
 */
#include <gtest/gtest.h>

#include "core/error.h"
#include "core/text.h"
#include "core/thread.h"

namespace quill {
namespace {

class LanguageGuard {
public:
    // old_ is initialised before the body runs, so it holds the language from before the switch.
    explicit LanguageGuard(Language language) : old_(quill::language()) { set_language(language); }
    ~LanguageGuard() { set_language(old_); }

private:
    Language old_;
};

TEST(Text, PairFollowsTheProcessLanguage) {
    constexpr TextPair ok{"OK", "Гаразд"};
    {
        LanguageGuard guard(Language::Ukrainian);
        EXPECT_EQ(ok.get(), "Гаразд");
    }
    LanguageGuard guard(Language::English);
    EXPECT_EQ(ok.get(), "OK");
}

TEST(Text, FillReplacesPlaceholdersInOrderAndKeepsExtras) {
    Text text = fill(TextPair{"{} of {} clips", "{} з {} записів"}, {"3", "10"});
    EXPECT_EQ(text.en, "3 of 10 clips");
    EXPECT_EQ(text.uk, "3 з 10 записів");
    // One value for two placeholders: the second stays as written.
    EXPECT_EQ(fill("{} and {}", {"one"}), "one and {}");
}

TEST(Error, ChainListsEveryCauseAndMessageOnlyTheOutermost) {
    Error inner = Error::os(ENOENT, "/missing");
    Error outer(Text(TextPair{"Couldn’t save.", "Не вдалося зберегти."}), Error(Text::same("middle"), inner));
    EXPECT_EQ(outer.message(), "Couldn’t save.");
    // The outer message loses its full stop where the chain goes on with a colon.
    EXPECT_EQ(outer.chain(), "Couldn’t save: middle: /missing: No such file or directory");
    ASSERT_NE(outer.cause(), nullptr);
    EXPECT_EQ(outer.cause()->cause()->code(), ENOENT);
}

// A system error inside a Ukrainian message reads in Ukrainian too; what strerror says stays
// the English half, and an error without a Ukrainian pair says the same in both.
TEST(Error, SystemErrorsHaveTheirUkrainianWords) {
    Error missing = Error::os(ENOENT, "/missing");
    EXPECT_EQ(missing.text().en, "/missing: No such file or directory");
    EXPECT_EQ(missing.text().uk, "/missing: Немає такого файлу або каталогу");
    EXPECT_EQ(Error::os(ENOSPC).text().uk, "На пристрої не лишилося місця");
    Error rare = Error::os(ENOTSOCK);
    EXPECT_EQ(rare.text().uk, rare.text().en);
}

TEST(Thread, NameIsCutToWhatLinuxKeeps) {
    std::string seen;
    {
        // The inner scope ends the thread before seen is read.
        auto thread = spawn_named("quillstack-clipboard", [&](std::stop_token) { seen = current_thread_name(); });
    }
    // Linux keeps 15 bytes of a thread name, so the 20 of "quillstack-clipboard" lose "board".
    EXPECT_EQ(seen, "quillstack-clip");
    EXPECT_TRUE(on_main_thread());
    // Starts as true so that a thread that never ran fails the test.
    bool other = true;
    {
        auto thread = spawn_named("quillstack-t", [&](std::stop_token) { other = on_main_thread(); });
    }
    EXPECT_FALSE(other);
}

}  // namespace
}  // namespace quill
