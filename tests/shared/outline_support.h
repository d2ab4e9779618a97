// The outline drawn as indented row labels, for comparing whole outlines at a glance, with the
// check that every entry's parent is the entry its depth puts above it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "penloft/shared/outline/entry.h"
#include "penloft/shared/outline/row_label.h"

namespace penloft::shared::outline::test {

// One line per entry: two spaces a level, then its row label.
inline std::vector<std::string> drawn(std::span<const OutlineEntry> entries) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < entries.size(); ++i) {
        const OutlineEntry& entry = entries[i];
        std::optional<size_t> above;
        for (size_t j = i; j-- > 0;) {
            if (entries[j].depth + 1 == entry.depth) {
                above = j;
                break;
            }
        }
        EXPECT_EQ(entry.parent.get(), above) << "parent of " << entry.id.view();
        lines.push_back(std::string(2 * entry.depth, ' ') + row_label(entry));
    }
    return lines;
}

}  // namespace penloft::shared::outline::test
