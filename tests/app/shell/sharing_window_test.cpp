// Share and Open Shared from a document window: the identifier on the clipboard, the status
// line, a joined window that waits for its document, and unsaved changes never given up
// unasked. No sharing server answers here, which the window must bear: every attempt to reach
// one is refused.
#include <gtest/gtest.h>

#include "penloft/app/actions/actions.h"
#include "penloft/app/sharing/endpoint.h"
#include "penloft/app/sharing/exchange.h"
#include "penloft/app/sharing/shared_id.h"
#include "penloft/app/sharing/sharing_server.h"
#include "shell_fixture.h"
#include "ui/window/frame_record.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

constexpr std::string_view kId = "plf_01j9zq3x7k8m2n4p6r8t0v2w4y";

class SharingWindowTest : public ShellTest {
protected:
    // Every attempt to reach the server is refused, as by a closed port, whatever listens on
    // this machine.
    void SetUp() override {
        ShellTest::SetUp();
        app().set_global(sharing::SharingServer{
            std::string(sharing::default_server_address),
            [](std::string) -> ui::Task<sharing::ConnectResult> {
                co_return std::unexpected(
                    sharing::TransportError{sharing::TransportError::Kind::Io, "refused"});
            }});
    }
    void put_on_clipboard(std::string text) {
        platform_->write_clipboard(ui::ClipboardItem{.text = std::move(text), .formats = {}});
        run_events();
    }
    std::string clipboard_text() {
        const auto item = platform_->read_clipboard({});
        return item && item->text ? *item->text : "";
    }
    std::string text_in(const shell::DocumentWindow& entry) {
        return text_of(shell_of(entry).document_view().read(app()).session().document());
    }
    std::string status_line(const shell::DocumentWindow& entry) {
        return shell_of(entry).status_notices(app()).value_or("");
    }
    const ui::FrameRecord& frame(const shell::DocumentWindow& entry) {
        ui::Window& window = window_of(entry);
        window.record_frames(true);
        window.draw();
        return *window.frame_record();
    }
};

TEST_F(SharingWindowTest, ShareHandsOutAFreshIdentifierAndTheStatusLineShowsTheShare) {
    const auto entry = open_untitled();
    type(entry, "shared words");
    std::vector<std::string> ids;
    for (int share = 0; share < 2; ++share) {
        command(SharePenloft{});
        const std::string id = clipboard_text();
        EXPECT_EQ(sharing::parse_shared_id(id), id);
        EXPECT_EQ(id.size(), 30u);
        ids.push_back(id);
        EXPECT_TRUE(status_line(entry).starts_with(
            "the id for this penloft is on the clipboard \u00b7 shared as " + id + " \u00b7 "))
            << status_line(entry);
    }
    EXPECT_NE(ids[0], ids[1]);
    // The window keeps its document and takes typing.
    EXPECT_EQ(text_in(entry), "shared words");
    EXPECT_FALSE(shell_of(entry).waiting_for_share(app()));
}

// The other writers see where this writer's caret stands: each move of it reaches the share,
// which sends it on once the server is reached.
TEST_F(SharingWindowTest, ACaretMoveOfASharedWindowReachesTheShare) {
    const auto entry = open_untitled();
    type(entry, "shared words");
    command(SharePenloft{});
    const auto view = shell_of(entry).document_view();
    for (const uint64_t offset : {3u, 7u}) {
        view.update(app(), [&](canvas::document::DocumentView& shown,
                               ui::Context<canvas::document::DocumentView>& cx) {
            shown.move_caret_to(offset, false, false, false, cx);
        });
        run_events();
        const auto& share = shell_of(entry).exchange().read(app()).share();
        ASSERT_TRUE(share.has_value());
        const auto caret = view.read(app()).session().caret();
        ASSERT_TRUE(caret && share->last_caret);
        EXPECT_EQ(share->last_caret->node, caret->node);
        EXPECT_EQ(share->last_caret->offset, offset);
    }
}

TEST_F(SharingWindowTest, OpenSharedWithoutAnIdentifierChangesNothing) {
    for (const std::string junk : {"a shopping list", "plf_01j9zq3x7k8m2n4p6r8t0v2w4", ""}) {
        const auto entry = open_untitled();
        type(entry, "kept words");
        put_on_clipboard(junk);
        command(OpenShared{});
        EXPECT_EQ(text_in(entry), "kept words") << junk;
        EXPECT_EQ(status_line(entry), "the clipboard holds no penloft id to open") << junk;
        EXPECT_TRUE(dialogs_->prompts.empty());
    }
}

TEST_F(SharingWindowTest, AJoinedWindowShowsNoDocumentAndTakesNoTypingUntilItArrives) {
    const auto entry = open_untitled();
    put_on_clipboard("  PLF_01J9ZQ3X7K8M2N4P6R8T0V2W4Y \n");
    command(OpenShared{});
    EXPECT_TRUE(shell_of(entry).waiting_for_share(app()));
    EXPECT_EQ(shell_of(entry).document().title(), "Untitled");
    EXPECT_TRUE(status_line(entry).starts_with(std::string("shared as ") + std::string(kId)))
        << status_line(entry);
    EXPECT_NE(status_line(entry).find("waiting for the penloft"), std::string::npos);
    // Nothing of its own stands before the document: the other writers could take none of
    // the edits built on it.
    EXPECT_TRUE(shell_of(entry).document_view().read(app()).session().peer().version_vector().empty());
    const ui::FrameRecord& record = frame(entry);
    EXPECT_TRUE(record.find("waiting-for-share"));
    // Keys reach no document while it is not there.
    window_of(entry).dispatch_input(
        ui::KeyDown{.key = "x", .modifiers = {}, .text = "x", .is_repeat = false});
    run_events();
    EXPECT_EQ(text_in(entry), "");
}

TEST_F(SharingWindowTest, UnsavedChangesAreGivenUpOnlyWhenTheWriterAgrees) {
    struct Case {
        size_t answer;
        bool replaced;
    };
    for (const Case c : {Case{1, false}, Case{0, true}}) {
        dialogs_->prompts.clear();
        dialogs_->prompt_answers.clear();
        const auto entry = open_untitled();
        type(entry, "unsaved words");
        run_events();
        put_on_clipboard(std::string(kId));
        command(OpenShared{});
        ASSERT_EQ(dialogs_->prompts.size(), 1u);
        EXPECT_EQ(text_in(entry), "unsaved words");
        dialogs_->prompt_answers.front()(c.answer);
        run_events();
        EXPECT_EQ(text_in(entry), c.replaced ? "" : "unsaved words") << c.answer;
        EXPECT_EQ(shell_of(entry).waiting_for_share(app()), c.replaced) << c.answer;
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
