// The main of every Win32 test program: googletest with the test environment registered.
#include "tests/win32/support/test_environment.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new test_support::TestEnvironment);
    return RUN_ALL_TESTS();
}
