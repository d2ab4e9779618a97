// How the comments step names a comment in its pane line, and where it finds the words it
// comments on.
#include <gtest/gtest.h>

#include "penloft/app/tour/steps/comments.h"

namespace PENLOFT_FILE_LOCAL {

using penloft::app::tour::comments::entry_text;
using penloft::app::tour::comments::phrase_range;

// Only the number of replies and the presence of a resolution matter to the text, so both are
// filled with default values.
penloft::core::AnchoredComment comment(std::string body, size_t replies, bool resolved) {
    penloft::core::AnchoredComment made;
    made.comment.body = std::move(body);
    made.comment.replies.resize(replies);
    if (resolved) made.comment.resolved = penloft::core::Resolution{};
    return made;
}

TEST(CommentsStep, NamesACommentByItsBodyStateAndReplies) {
    struct Case {
        penloft::core::AnchoredComment comment;
        const char* text;
    };
    // The order is the quoted body, the state, then the replies, and a part with nothing to say is
    // left out. Quotes and newlines in the body are escaped, which keeps the text on one line.
    const Case cases[] = {
        {comment("Which count?", 0, false), "\"Which count?\""},
        {comment("Which count?", 1, false), "\"Which count?\" +1 reply"},
        // The word stays singular.
        {comment("Which count?", 3, false), "\"Which count?\" +3 reply"},
        {comment("Apples?", 1, true), "\"Apples?\" resolved +1 reply"},
        {comment("Say \"when\"\nthen", 0, true), "\"Say \\\"when\\\"\\nthen\" resolved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(entry_text(c.comment), c.text);
    }
}

TEST(CommentsStep, FindsAPhraseInCharactersAndFallsBackToTheStart) {
    struct Case {
        const char* text;
        const char* phrase;
        std::pair<uint64_t, uint64_t> range;
    };
    // Ranges count characters, not bytes. The accented capital takes two bytes in UTF-8, yet
    // "counted" still starts at 17, and after the three-byte dash it starts at 12 where bytes
    // would give 14.
    const Case cases[] = {
        {"Every autumn she counted them again.", "counted", {17, 24}},
        {"\u00c9very autumn she counted them again.", "counted", {17, 24}},
        {"The first \u2014 counted", "counted", {12, 19}},
        // Missing: the phrase's length from the start.
        {"The count was never the same twice.", "counted", {0, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(phrase_range(c.text, c.phrase), c.range);
    }
}

}  // namespace PENLOFT_FILE_LOCAL
