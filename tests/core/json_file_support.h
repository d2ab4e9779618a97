// Texts of JSON document files for tests, and reading one that must read.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "penloft/core/format/json_file_reader.h"

namespace penloft::core::test {

// A whole file around `structure` and further top-level members (each ending in ",\n" when
// not empty).
inline std::string json_file(std::string_view structure, std::string_view members = "") {
    return std::string(R"({"format": "penloft", "version": 1, )") + std::string(members) +
           R"("structure": )" + std::string(structure) + "}";
}

inline file::Loaded read_ok(std::string_view text) {
    auto loaded = file::read_json(text);
    EXPECT_TRUE(loaded) << loaded.error().message() << "\n" << text;
    return loaded ? std::move(*loaded)
                  : file::Loaded{Document{SeqNode{}, {}, {}, {}, {}}, {}, {}, {}};
}

// The message of a read that must fail.
inline std::string read_error(std::string_view text) {
    auto loaded = file::read_json(text);
    EXPECT_FALSE(loaded) << text;
    return loaded ? std::string() : loaded.error().message();
}

}  // namespace penloft::core::test
