#pragma once

#include <gtest/gtest.h>
#include <QApplication>

#include <cstring>
#include <memory>

namespace quill::test {

// QApplication for the whole program, named `name`; gtest_main owns main(). Register it once:
// testing::AddGlobalTestEnvironment(new QtEnvironment("widget_tests")).
class QtEnvironment final : public testing::Environment {
public:
    explicit QtEnvironment(const char* name) { std::strncpy(name_, name, sizeof name_ - 1); }
    void SetUp() override { application_ = std::make_unique<QApplication>(argc_, argv_); }
    void TearDown() override { application_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = {};
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
};

}  // namespace quill::test
