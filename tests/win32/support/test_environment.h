// The environment of every Win32 test program, registered by the shared main: it starts the
// watchdog before the first test and fails the program at its end for each window the
// watchdog had to close.
#pragma once

#include <gtest/gtest.h>

namespace test_support {

class TestEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace test_support
