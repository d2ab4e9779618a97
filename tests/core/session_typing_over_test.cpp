/*
 * Replaces everything in view with one character and expects that character alone to remain. Each
 * document is tried with its own configuration passed to the selection and with none, and with the
 * text arriving in three ways, every time in a fresh session. After the edit the caret and the
 * caches are checked, then the text of the whole view.
 */
#include <gtest/gtest.h>

#include "doc_builders.h"
#include "doc_shape.h"
#include "penloft/core/session/session.h"
#include "session_edit_support.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// Documents made of choice points only: deleting all of them leaves no text to type into.
TEST(SessionTypingOver, TypingOverEverythingLeavesTheTypedText) {
    struct Case {
        const char* name;
        Document doc;
    };
    const Case cases[] = {
        {"one choice point", document(seq(1, {alt(2, {text(3, "one"), text(4, "x")})}))},
        {"choice points between markers",
         document(seq(1, {alt(2, {text(3, "one"), text(4, "x")}), section(5, 2),
                          alt(6, {text(7, "one"), text(8, "\u00fcx")}), line_break(9),
                          alt(10, {text(11, "one"), text(12, "\u20ac#x")})}))},
    };
    enum class Way { Typed, ComposedOverTheSelection, ComposedAtTheCaret };
    for (const Case& c : cases) {
        for (const bool under_configuration : {false, true}) {
            for (const Way way :
                 {Way::Typed, Way::ComposedOverTheSelection, Way::ComposedAtTheCaret}) {
                SCOPED_TRACE(testing::Message() << c.name << ", configured " << under_configuration
                                                << ", way " << static_cast<int>(way));
                Session session = Session::from_document(c.doc);
                const uint64_t end = session.projection()->len;
                const std::optional<AltConfiguration> configuration =
                    under_configuration ? std::optional(session.document().configuration)
                                        : std::nullopt;
                // ComposedAtTheCaret skips the selection, so there insert_text has only its range
                // 0 to end to tell it what to replace. ComposedOverTheSelection passes the same
                // range while the selection stands.
                if (way != Way::ComposedAtTheCaret) session.move_caret(configuration, 0, end, true);
                const auto typed = way == Way::Typed ? session.replace_selection("a")
                                                     : session.insert_text(0, end, "a");
                EXPECT_TRUE(typed) << (typed ? "" : typed.error().message());
                EXPECT_EQ(caret_position(session), 1u);
                expect_caches_in_step(session);
                // Selecting all that is left in view makes a surviving marker or take show up
                // beside the "a".
                session.move_caret(std::nullopt, 0, session.projection()->len, true);
                EXPECT_EQ(session.selected_text(), "a") << shape(session.document());
            }
        }
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::core
