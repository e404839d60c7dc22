#pragma once
// Names of parameterised cases, so that a failing case reads as itself, not as an index.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace retablo::testing {

// A case name from a text: letters, digits and "_" as they are, any other character "_"
// (so "target seen Printed" reads target_seen_Printed); the empty text reads Empty.
inline std::string CaseName(std::string_view text) {
    if (text.empty()) return "Empty";
    std::string name(text);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// The name generator for cases that carry their name in a `name` field.
struct ByName {
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& info) const {
        return CaseName(info.param.name);
    }
};

}  // namespace retablo::testing
