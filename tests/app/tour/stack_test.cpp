// The fork the stack step works on: one with an unnamed take the letter is not showing.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "penloft/app/tour/steps/stack.h"
#include "penloft/shared/fixture/nodes.h"

namespace penloft::app::tour {
namespace PENLOFT_FILE_LOCAL {

// Small test ids live in the low half, with the high half zero.
core::Ulid ulid(uint64_t n) {
    return core::Ulid{0, n};
}

// The number of takes comes from the caller, not from the fork, so a span can claim more takes
// than its node has names for. The active index counts from zero and defaults to the first take.
shared::AlternativeRegion span_of(const core::DocNode& fork, size_t takes, uint64_t active = 0) {
    shared::AlternativeRegion span;
    span.alt = fork.id();
    span.active = active;
    for (size_t index = 0; index < takes; ++index) span.takes.push_back(ulid(100 + index));
    return span;
}

TEST(StackStep, ChoosesAForkWithAnUnnamedTakeTheLetterIsNotShowing) {
    using shared::fixture::alt;
    using shared::fixture::named_alt;
    const core::DocNode pair = alt({"a", "b"});
    const core::DocNode three = alt({"a", "b", "c"});
    const core::DocNode named = named_alt("", {"one", "a"}, {"two", "b"});
    const core::DocNode empty_name = named_alt("", {"one", "a"}, {"", "b"});
    const core::Document document =
        shared::fixture::document_of({pair, three, named, empty_name});
    // Left out of the document above, so looking up its id there finds nothing.
    const core::DocNode elsewhere = alt({"x", "y", "z"});
    // A fork with more than two takes wins even when a two-take fork is listed before it. The
    // named fork has two names, so with three takes index 2 is unnamed and makes it a candidate;
    // once index 2 is the active take, nothing is left to choose.
    const struct {
        const char* name;
        std::vector<shared::AlternativeRegion> spans;
        std::optional<core::Ulid> chosen;
    } cases[] = {
        {"more than two takes first", {span_of(pair, 2), span_of(three, 3)}, three.id()},
        {"else the first with a candidate", {span_of(named, 2), span_of(pair, 2)}, pair.id()},
        {"a take named with the empty text is named", {span_of(empty_name, 2)}, std::nullopt},
        {"a take past the node's names is unnamed", {span_of(named, 3)}, named.id()},
        {"the take in use is no candidate", {span_of(named, 3, 2)}, std::nullopt},
        {"a fork the document lacks is passed over", {span_of(elsewhere, 3), span_of(pair, 2)},
         pair.id()},
        {"no fork", {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stack::fork_with_unnamed_take(c.spans, document), c.chosen) << c.name;
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::tour
