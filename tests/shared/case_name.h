// gtest's name for a case of a table (a struct with a `name`), for the tables of the native
// and the Win32 tests alike.
#pragma once

#include <string>

namespace test_cases {

struct CaseName {
    template <typename Info>
    std::string operator()(const Info& info) const {
        return info.param.name;
    }
};

}  // namespace test_cases
