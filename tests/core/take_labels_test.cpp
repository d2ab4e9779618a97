/*
 * Holds TakeLabels to the behaviour of an ordinary list by making the same edit on both and
 * comparing the results. Each of the eight edits is run from each of three starting lists, and a
 * copy taken before the edit shows whether copies stay independent of each other.
 */
#include "penloft/core/model/take_labels.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using List = TakeLabels::List;

// Each edit made to the labels and to a plain list alike, from none, from one and from three.
TEST(TakeLabels, EditsAsAPlainListDoes) {
    struct Edit {
        const char* name;
        std::function<void(TakeLabels&)> labels;
        std::function<void(List&)> list;
    };
    // Setting the last label and erasing the first are skipped on an empty list, where a plain
    // list has no defined result to compare with.
    const std::vector<Edit> edits = {
        {"push_back", [](TakeLabels& l) { l.push_back("new"); }, [](List& l) { l.push_back("new"); }},
        {"insert first", [](TakeLabels& l) { l.insert(l.begin(), "first"); },
         [](List& l) { l.insert(l.begin(), "first"); }},
        {"insert last", [](TakeLabels& l) { l.insert(l.end(), std::nullopt); },
         [](List& l) { l.insert(l.end(), std::nullopt); }},
        {"assign", [](TakeLabels& l) { l.assign(2, std::nullopt); }, [](List& l) { l.assign(2, std::nullopt); }},
        {"resize", [](TakeLabels& l) { l.resize(4); }, [](List& l) { l.resize(4); }},
        {"clear", [](TakeLabels& l) { l.clear(); }, [](List& l) { l.clear(); }},
        {"set last", [](TakeLabels& l) { if (!l.empty()) l[l.size() - 1] = "set"; },
         [](List& l) { if (!l.empty()) l.back() = "set"; }},
        {"erase first", [](TakeLabels& l) { if (!l.empty()) l.erase(l.begin()); },
         [](List& l) { if (!l.empty()) l.erase(l.begin()); }},
    };
    const std::vector<List> starts = {{}, {"one"}, {std::nullopt, "two", std::nullopt}};
    for (const List& start : starts) {
        for (const Edit& edit : edits) {
            SCOPED_TRACE(::testing::Message() << edit.name << " from " << start.size());
            TakeLabels labels(start);
            const TakeLabels before = labels;
            List list = start;
            edit.labels(labels);
            edit.list(list);
            EXPECT_TRUE(labels == list);
            EXPECT_EQ(labels.size(), list.size());
            EXPECT_EQ(labels.empty(), list.empty());
            // Reads the labels through their iterators, so the result does not rest on the class's
            // own comparison alone.
            EXPECT_EQ(std::vector(labels.begin(), labels.end()), list);
            // A copy taken before keeps what it had.
            EXPECT_TRUE(before == start);
            // An edit may change nothing: clearing an empty list leaves both sides equal to their
            // start, while growing three labels to four makes both differ.
            EXPECT_EQ(labels == before, list == start);
        }
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::core
