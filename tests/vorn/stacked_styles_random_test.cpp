// Styles that pile up on the same words: a writer marks (each comment under a key of its own),
// undoes and redoes over a few words again and again, typing and deleting around them, so that
// the anchors of many styles, most of them taken back, stand side by side. A second peer imports
// every step. The text read whole, read as a slice, rebuilt from the second peer's events and
// read from its state must all agree, and undoing a mark must give back the text it styled.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "doc_event_apply_test_support.h"
#include "undo_test_support.h"
#include "vorn/doc/document_record.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace undo_test;
using event_apply_test::styled_form;
using event_apply_test::styled_from_delta;
using event_apply_test::StyledText;

// The text "t" of a peer that imports, with the text its events alone build.
class Reader {
public:
    Reader() : doc(peer_doc(B)) {
        doc->state->lock()->start_recording();
        subscription_ = doc->observer->subscribe(
            SubscriptionTarget::root(), [this](const SubscriberEvent& event) {
                for (const ContainerChange& change : event.event.changes) {
                    if (const auto* delta = std::get_if<TextDeltaRope>(&change.diff))
                        event_apply_test::apply_text(view, *delta);
                }
            });
    }

    VornDoc doc;
    StyledText view;

private:
    Subscription subscription_;
};

StyledText styled(const TextHandler& text) {
    return styled_from_delta(text.get_delta());
}

// The same text through the slice read, which styles every piece on its own.
StyledText sliced(const TextHandler& text) {
    StyledText out;
    const uint64_t len = text.len_in_unit(PosUnit::Unicode);
    if (len == 0) return out;
    const Result<std::vector<TextDelta>, VornError> runs = text.slice(0, len, PosUnit::Unicode);
    EXPECT_TRUE(runs.has_value());
    if (!runs) return out;
    for (const TextDelta& item : *runs) {
        const auto& run = std::get<TextDeltaInsert>(item);
        StyleMap styles = run.attributes.value_or(StyleMap{});
        for (const char c : run.insert)
            out.push_back({c, event_apply_test::without_nulls(styles)});
    }
    return out;
}

class StackedStyles {
public:
    explicit StackedStyles(uint32_t seed) : rng_(seed), text_(get_text(writer_.doc, "t")) {
        writer_.type("one two three four five");
        sync(writer_.doc, reader_.doc);
    }

    void step() {
        const size_t kind = pick(10);
        if (kind == 0 && can_undo_) {
            ASSERT_TRUE(writer_.undo.undo().value());
            // Taken back right after it was made, a mark leaves the words as they were.
            if (last_mark_) {
                EXPECT_EQ(styled_form(styled(text_)), styled_form(last_mark_->first));
            }
            can_undo_ = false;
            can_redo_ = true;
        } else if (kind == 1 && can_redo_) {
            ASSERT_TRUE(writer_.undo.redo().value());
            if (last_mark_) {
                EXPECT_EQ(styled_form(styled(text_)), styled_form(last_mark_->second));
            }
            can_redo_ = false;
        } else {
            edit(kind);
        }
        writer_.now += 10'000;
        sync(writer_.doc, reader_.doc);
        const StyledText now = styled(text_);
        EXPECT_EQ(styled_form(sliced(text_)), styled_form(now));
        const TextHandler read = get_text(reader_.doc, "t");
        EXPECT_EQ(styled_form(styled(read)), styled_form(now));
        EXPECT_EQ(styled_form(reader_.view), styled_form(now));
    }

private:
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

    // Mostly a mark over the same few words; now and then typing or a delete near them.
    void edit(size_t kind) {
        const uint64_t len = text_.len_in_unit(PosUnit::Unicode);
        const StyledText before = styled(text_);
        last_mark_.reset();
        if (kind <= 3 && len > 0) {
            const uint64_t at = std::min<uint64_t>(len - 1, 2 + pick(8));
            const uint64_t n = std::min<uint64_t>(len - at, 1 + pick(3));
            ASSERT_TRUE(text_.delete_(at, n, PosUnit::Unicode).has_value());
        } else if (kind <= 5) {
            const uint64_t at = std::min<uint64_t>(len, 3 + pick(9));
            ASSERT_TRUE(text_.insert(at, pick(2) ? "x" : "yz", PosUnit::Unicode).has_value());
        } else {
            if (len < 2) return;
            uint64_t start = 4;
            uint64_t end = 7;
            if (pick(3) == 0 || end > len) {
                start = pick(len - 1);
                end = start + 1 + pick(len - start - 1);
            }
            const bool comment = kind != 9;
            const std::string key = comment ? "comment:" + std::to_string(next_key_++) : "bold";
            const VornValue value =
                comment || pick(3) ? VornValue::from_str("c") : VornValue::null();
            ASSERT_TRUE(text_.mark(start, end, key, value, PosUnit::Unicode).has_value());
        }
        commit_with(writer_.doc, CommitOptions{});
        const StyledText after = styled(text_);
        // A mark that changed nothing is no step to undo.
        if (kind >= 6 && after != before) last_mark_.emplace(before, after);
        can_undo_ = after != before || kind < 6;
        can_redo_ = false;
    }

    std::mt19937 rng_;
    UndoDoc writer_;
    TextHandler text_;
    Reader reader_;
    int next_key_ = 0;
    bool can_undo_ = false;
    bool can_redo_ = false;
    std::optional<std::pair<StyledText, StyledText>> last_mark_;
};

TEST(StackedStyles, ReadsEventsAndUndoAgreeOverManySeeds) {
    for (uint32_t seed = 0; seed < 40; ++seed) {
        SCOPED_TRACE(seed);
        StackedStyles run(seed);
        for (int i = 0; i < 80 && !::testing::Test::HasFailure(); ++i)
            run.step();
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace vorn
