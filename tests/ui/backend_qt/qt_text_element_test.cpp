#include <string>

#include "qt_app_fixture.h"
#include "ui/element/text.h"

namespace ui::backend_qt {
namespace PENLOFT_FILE_LOCAL {

using QtTextElement = QtAppTest;

// A text that keeps the width it measured must keep its lines. Qt counts the ink of a line's
// last glyph past its advance when it breaks ("/" leans out), so at its own width the last word
// of a one-line label went onto a second line that a one-line bar clipped.
TEST_F(QtTextElement, ATextGivenTheWidthItMeasuredKeepsItsLastWordOnItsLine) {
    const std::string messages[] = {
        "a penloft's name cannot contain /",
        "the id for this penloft is on the clipboard",
        "could not open \"notes.penloft\": the file is damaged",
        "f/f/f/f/",
    };
    for (const float size : {11.0f, 12.0f, 13.0f, 16.0f}) {
        for (const std::string& message : messages) {
            open([&](Window&, App&) -> AnyElement {
                auto shrinking = div().id("group").flex_row().flex_grow().flex_basis(Pixels{0});
                std::move(shrinking).min_w(Pixels{0}).overflow_hidden();
                return div()
                    .size_full()
                    .flex_col()
                    .text_size(Pixels{size})
                    .child(div().id("word").child(text("word")))
                    .child(div().flex_row().child(std::move(shrinking).child(
                        div().id("message").flex_shrink(0).child(text(message)))));
            }, {900, 200});
            window().record_frames(true);
            window().draw();
            const auto word = window().frame_record()->bounds_of("word");
            const auto shown = window().frame_record()->bounds_of("message");
            ASSERT_TRUE(word && shown);
            EXPECT_EQ(shown->size.height, word->size.height) << message << " at " << size << " px";
        }
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace ui::backend_qt
