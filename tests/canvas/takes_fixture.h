// A document view over a document with two choice points, counting how often it notifies, and
// the standard error its operations write.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "penloft/core/model/tree_queries.h"
#include "tests/canvas/view_fixture.h"
#include "tests/core/doc_builders.h"
#include "ui/kit/init.h"

namespace penloft::canvas::testing {

using core::test::id;

// "ab " 0..3, a choice point (4) of "one", "three", "xy" at 3 with "one" in use, " cd" 6..9, a
// choice point (9) of "p", "q" at 9, " end" 10..14: "ab one cdp end".
inline core::Document two_choice_points() {
    using namespace core::test;
    return core::test::document(
        seq(1, {text(3, "ab "), alt(4, {text(5, "one"), text(6, "three"), text(7, "xy")}),
                text(8, " cd"), alt(9, {text(10, "p"), text(11, "q")}), text(12, " end")}),
        {{4, 5}});
}

class TakesTest : public ViewTest {
public:
    using ViewTest::events;
    using ViewTest::text;
    using ViewTest::view;

    // The popup's list and the stack's buttons come from the kit.
    TakesTest() { ui::init(app()); }

    void open_takes(const core::Document& document = two_choice_points()) {
        open(document);
        notified_ = app().observe(*view_, [this](const auto&, ui::App&) { ++notifications; });
    }

    // Runs `f(DocumentView&, Context&, Window&)` as an update of the view, then draws a frame.
    template <class F>
    void run(F f) {
        view_->update(app(), [&](DocumentView& v, ui::Context<DocumentView>& cx) { f(v, cx, window()); });
        frame();
    }
    // The caret at a place in a text node.
    void caret_at(uint64_t node, uint64_t offset) {
        run([&](DocumentView& v, auto&, ui::Window&) { v.session().set_cursor(id(node), offset); });
    }
    void select(uint64_t anchor, uint64_t head) {
        run([&](DocumentView& v, auto&, ui::Window&) {
            v.session().move_caret(std::nullopt, anchor, head, true);
        });
    }
    // Whether the view has the keyboard.
    bool focused() { return view().focus_handle().is_focused(window().focus()); }
    core::Ulid in_use(uint64_t alt) { return *view().session().take_in_use(id(alt)); }
    size_t takes_of(uint64_t alt) { return takes_of(id(alt)); }
    size_t takes_of(const core::Ulid& alt) {
        const core::DocNode* node = core::find_node(view().session().document().root, alt);
        return node && node->get<core::AltNode>() ? node->children()->size() : 0;
    }
    // Runs `f` and answers what it wrote to standard error.
    template <class F>
    std::string stderr_of(F f) {
        ::testing::internal::CaptureStderr();
        f();
        return ::testing::internal::GetCapturedStderr();
    }

    int notifications = 0;

private:
    ui::Subscription notified_;
};

}  // namespace penloft::canvas::testing
