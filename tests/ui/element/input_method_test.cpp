/*
 * Checks the path of text between the platform's input method and the focused element. A canvas
 * hands the window a handler while it paints, key and composition events then edit that handler's
 * text, and the window reads the text and caret back for the platform. The handler counts in bytes
 * while the platform side counts in UTF-16 units, so the conversion between them is tested as
 * well. The field has to be focused and drawn before events reach it.
 */
#include "element_fixture.h"
#include "ui/element/canvas.h"
#include "ui/window/utf16_offsets.h"

namespace ui::testing {
namespace PENLOFT_FILE_LOCAL {

// A one-line text field: its text, a caret and the composed part, in bytes.
class FieldHandler final : public InputHandler {
public:
    std::string text;
    ByteRange selection;
    std::optional<ByteRange> marked;

    std::optional<ByteRange> selected_range(Window&, App&) override { return selection; }
    std::optional<ByteRange> marked_range(Window&, App&) override { return marked; }
    std::string text_for_range(ByteRange range, Window&, App&) override {
        // The range is half open, and substr wants a length, hence the subtraction.
        return text.substr(range.start, range.end - range.start);
    }
    // Plain insertion ends a composition, so the mark goes once the text is in.
    void replace_text_in_range(std::optional<ByteRange> range, std::string_view inserted,
                               Window& window, App& app) override {
        replace(range, inserted, window, app);
        marked.reset();
    }
    // Marks exactly the inserted bytes. The wanted selection counts from the start of the inserted
    // text, so it is shifted by where that text landed: a cursor at 3 in text placed at byte 1
    // becomes 4.
    void replace_and_mark_text_in_range(std::optional<ByteRange> range, std::string_view inserted,
                                        std::optional<ByteRange> selected, Window& window,
                                        App& app) override {
        const size_t start = replace(range, inserted, window, app);
        marked = ByteRange{start, start + inserted.size()};
        if (selected) selection = {start + selected->start, start + selected->end};
    }
    void unmark_text(Window&, App&) override { marked.reset(); }
    std::optional<Bounds> bounds_for_range(ByteRange, Window&, App&) override {
        return std::nullopt;
    }

private:
    // Without a range the selection is replaced, which is an insertion when it is empty. The caret
    // ends up behind the new text, and the start is returned so that the caller can place its
    // mark.
    size_t replace(std::optional<ByteRange> range, std::string_view inserted, Window&, App&) {
        const ByteRange target = range.value_or(selection);
        text.replace(target.start, target.end - target.start, inserted);
        selection.start = selection.end = target.start + inserted.size();
        return target.start;
    }
};

using InputMethodTest = ElementTest;

TEST_F(InputMethodTest, FocusedElementReceivesTypedAndComposedText) {
    const FocusHandle field = FocusHandle::create();
    auto handler = std::make_shared<FieldHandler>();
    auto build = [&](Window&, App&) -> AnyElement {
        return div().size_full().track_focus(field).child(
            canvas(nullptr, [&](Bounds, std::any&, Window& window, App&) {
                // Runs while the canvas paints, so the handler is handed over anew with each
                // frame.
                window.handle_input(field, handler);
            }).size_full());
    };
    draw(build);
    // Unfocused, typing goes nowhere.
    send(KeyDown{.key = "a", .modifiers = {}, .text = "a", .is_repeat = false});
    EXPECT_EQ(handler->text, "");

    field.focus(window().focus());
    // Drawn again so that the handler is handed over with the field focused before any key comes.
    draw(build);
    send(KeyDown{.key = "a", .modifiers = {}, .text = "a", .is_repeat = false});
    send(ImePreedit{.text = "ni", .cursor = 2, .selected = std::nullopt});
    EXPECT_EQ(handler->text, "ani");
    // "ni" went in behind the one byte of "a", so it covers bytes 1 to 3.
    EXPECT_EQ(handler->marked, (ByteRange{1, 3}));
    // The new composition takes the place of the old one. The handler's caret stands at 3 by now,
    // so the marked range 1 to 3 has to be passed in, or "ni" would stay in the text.
    send(ImePreedit{.text = "\xE4\xBD\xA0", .cursor = 99, .selected = std::nullopt});
    EXPECT_EQ(handler->text, "a\xE4\xBD\xA0");
    // The letter is three bytes long, so 99 becomes 3, and with the one byte of "a" before it the
    // caret is at 4.
    EXPECT_EQ(handler->selection, (ByteRange{4, 4})) << "a cursor past the text is clamped";
    send(ImeCommit{.text = "\xE4\xBD\xA0\xE5\xA5\xBD"});
    EXPECT_EQ(handler->text, "a\xE4\xBD\xA0\xE5\xA5\xBD");
    EXPECT_FALSE(handler->marked);
    // The input method counts in UTF-16: the caret after three characters.
    EXPECT_EQ(window().input_method_selection_utf16(handler->text), (ByteRange{3, 3}));
}

TEST_F(InputMethodTest, TheInputMethodIsToldTheFocusedElementsTextAroundTheCaret) {
    const FocusHandle field = FocusHandle::create();
    auto handler = std::make_shared<FieldHandler>();
    auto build = [&](Window&, App&) -> AnyElement {
        return div().size_full().track_focus(field).child(
            canvas(nullptr, [&](Bounds, std::any&, Window& window, App&) {
                window.handle_input(field, handler);
            }).size_full());
    };
    draw(build);
    EXPECT_FALSE(window().input_method_state()) << "nothing takes text";
    EXPECT_FALSE(platform_window().input_method()) << "the platform asks the window";

    field.focus(window().focus());
    draw(build);
    // "é" is two bytes and one UTF-16 unit; "👍" four bytes and two units.
    handler->text =
        "\xC3\xA9\xF0\x9F\x91\x8D"
        "ab";
    // From behind "é" to behind "a". In UTF-16 the start is 1, and the end is 1 + 2 + 1 = 4.
    handler->selection = {2, 7};
    auto state = platform_window().input_method();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->surrounding_text, handler->text);
    EXPECT_EQ(state->anchor, 1u);
    EXPECT_EQ(state->cursor, 4u);

    // What is being composed is left out, and the caret stands where it begins.
    send(ImePreedit{.text = "ni", .cursor = 2, .selected = std::nullopt});
    state = window().input_method_state();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->surrounding_text,
              "\xC3\xA9"
              "b");
    EXPECT_EQ(state->cursor, 1u);
    EXPECT_EQ(state->anchor, 1u);

    // A long text is cut around the caret, never inside a character.
    handler->marked.reset();
    handler->text.clear();
    for (int i = 0; i < 3000; ++i)
        handler->text += "\xC3\xA9";
    // Every character here starts at an even byte, so an odd caret lies inside one and a cut
    // measured from it could split a character.
    handler->selection = {5001, 5001};
    state = window().input_method_state();
    ASSERT_TRUE(state);
    EXPECT_LT(state->surrounding_text.size(), handler->text.size());
    // In UTF-8 a byte whose top two bits are 10 continues a character, so the text must not begin
    // with one.
    EXPECT_NE(static_cast<unsigned char>(state->surrounding_text.front()) & 0xC0, 0x80);
}

TEST(Utf16Offsets, ByteOffsetsCountUtf16UnitsBeforeThem) {
    struct Case {
        const char* name;
        std::string_view utf8;
        size_t byte;
        size_t units;
        // False where only the way to UTF-16 is checked, as for a sequence cut short.
        bool round_trips = true;
    };
    const Case cases[] = {
        {"ascii", "abc", 2, 2},
        {"after a three-byte letter", "\xE4\xB8\xADx", 3, 1},
        {"after a surrogate pair", "\xF0\x9F\x98\x80x", 4, 2},
        {"past the end", "ab", 9, 2},
        {"truncated sequence", "a\xE4", 2, 2, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16_offset_from_utf8(c.utf8, c.byte), c.units) << c.name;
        if (c.round_trips) {
            // An offset past the end comes back as the end: byte 9 of "ab" gives 2 units, and
            // those give byte 2.
            EXPECT_EQ(utf8_offset_from_utf16(c.utf8, c.units), std::min(c.byte, c.utf8.size()))
                << c.name;
        }
    }
}

}  // namespace
}  // namespace ui::testing
