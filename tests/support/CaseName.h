// Names of parameterised test cases, for INSTANTIATE_TEST_SUITE_P: a case is named by what it
// is (its printed form or its name field), never by the bytes of its parameter.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

// Letters and digits kept, any run of other characters one "_"; "Empty" for none.
std::string CaseName(std::string_view text);

// The name from the parameter's PrintTo.
struct SPrintedCaseName {
    template <typename P>
    std::string operator()(const testing::TestParamInfo<P>& info) const {
        return CaseName(testing::PrintToString(info.param));
    }
};

// The name from the parameter's name field.
struct SNamedCase {
    template <typename P>
    std::string operator()(const testing::TestParamInfo<P>& info) const {
        return CaseName(info.param.name);
    }
};
