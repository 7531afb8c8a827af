/*
 * Gives tests a history to fill through `pasty` and helpers that read it back. open() hands the
 * reader the folder and a scratch folder beside it, items() walks the reader to its end, and
 * convert_all() chains opening, walking and converting. Rows have to be added before the reader is
 * opened if a test counts on seeing them.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "imports/conversion.h"
#include "imports/pasty_fixture.h"
#include "imports/reader.h"
#include "support/temp_dir.h"

namespace quill::test {

// A Pasty folder to fill, and a private folder for the reader's copies.
class PastyTest : public ::testing::Test {
protected:
    PastyTest() : pasty(dir / "Pasty") { std::filesystem::create_directory(dir / "scratch"); }

    std::filesystem::path scratch() const { return dir / "scratch"; }

    Result<imports::Reader> open() { return imports::Reader::open(pasty.path(), scratch()); }

    imports::Reader opened() {
        auto reader = open();
        if (!reader) ADD_FAILURE() << reader.error().chain();
        return std::move(reader.value());
    }

    std::vector<imports::PastyItem> items(imports::Reader& reader) {
        std::vector<imports::PastyItem> out;
        auto walk = reader.items();
        EXPECT_TRUE(walk) << walk.error().chain();
        for (;;) {
            auto next = walk->next();
            EXPECT_TRUE(next) << next.error().chain();
            // Two ends are told apart here: a failed read, already recorded above, and an empty
            // optional after the last item.
            if (!next || !*next) break;
            out.push_back(std::move(**next));
        }
        return out;
    }

    // Every item converted, in the reader's order.
    std::vector<imports::Conversion> convert_all(const imports::ConversionRules& rules = {"", 8}) {
        auto reader = opened();
        std::vector<imports::Conversion> out;
        for (const auto& item : items(reader)) {
            auto converted = imports::convert_item(reader, item, rules, nullptr);
            EXPECT_TRUE(converted) << converted.error().chain();
            // A failed conversion is recorded and left out, so the result can be shorter than the
            // item list.
            if (converted) out.push_back(std::move(*converted));
        }
        return out;
    }

    // Declared before pasty, which is built from it; destruction runs in reverse, closing the
    // database before the folder goes.
    TempDir dir;
    PastyFolder pasty;
};

}  // namespace quill::test
