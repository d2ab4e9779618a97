// Properties over random documents: hit tests undo caret placement at every grapheme, and
// re-preparing after an edit equals preparing afresh.
#include <gtest/gtest.h>

#include <random>

#include "penloft/canvas/document/element/shaped_column.h"
#include "tests/canvas/canvas_fixture.h"
#include "tests/ui/backend_qt/qt_platform_fixture.h"
#include "ui/text/text_boundaries.h"
#include "ui/text/text_system.h"

namespace penloft::canvas {
namespace PENLOFT_FILE_LOCAL {

using testing::make_text;
using testing::share;

// Words with combining marks, emoji and plain letters; some paragraphs long enough to wrap.
std::vector<std::string> random_paragraphs(std::mt19937& random, size_t count) {
    // The accented and emoji entries include single graphemes made of several code points, such as
    // a letter with a combining accent or a thumb with a skin tone. They catch code that steps by
    // byte or code point.
    static const std::vector<std::string> words = {
        "orchard", "e\u0301te\u0301", "ladder", "\U0001F34E", "na\u00efve", "x",
        "summer", "fruit", "\U0001F44D\U0001F3FD", "w", "long-enough-to-break"};
    std::vector<std::string> paragraphs;
    for (size_t p = 0; p < count; ++p) {
        std::string text;
        // From 0 to 39 words, so empty paragraphs occur as well as ones that wrap over several
        // lines.
        const size_t n = random() % 40;
        for (size_t i = 0; i < n; ++i) {
            if (!text.empty()) text += ' ';
            text += words[random() % words.size()];
        }
        paragraphs.push_back(text);
    }
    return paragraphs;
}

class CaretHitProperty : public ui::backend_qt::QtPlatformTest {};

TEST_F(CaretHitProperty, HitTestsAtCaretPointsGiveBackTheirOffsets) {
    ui::TextSystem text_system(platform_->text_system());
    // The seed is fixed, so each run sees the same documents and a failing round can be repeated.
    std::mt19937 random(48);
    const ElementStyle style;
    for (int round = 0; round < 12; ++round) {
        auto shown = share(make_text(random_paragraphs(random, 6)));
        const auto prepared = PreparedColumn::build(nullptr, shown, std::nullopt, style).column;
        AdvanceCache advances;
        const float width = 200 + float(random() % 500);
        // Nothing is carried over here, so the column starts without exact shapes. Shaping all
        // blocks below makes them exact, which the test needs because caret points have to match
        // real glyph positions.
        ShapedColumn column = ShapedColumn::rebuild(*prepared, {}, {}, false, width, advances, text_system);
        std::vector<size_t> all(prepared->size());
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = i;
        ShapeCache cache;
        column.shape_blocks(*prepared, all, width, style, cache, text_system);
        const auto placed = blocks::place(shown->blocks, column.shapes, {});
        for (const auto& block : placed.blocks) {
            const std::string_view text = std::string_view(shown->text).substr(block.start, block.end - block.start);
            // Steps by grapheme because a caret cannot stand inside one. The end of the text is
            // not visited here; the loop over visual lines covers it.
            for (size_t g = 0; g < text.size(); g = ui::next_grapheme_boundary(text, g)) {
                // The text system squeezes a space that hangs at a wrap to under half a pixel;
                // the nudge passes over such a sliver.
                const TextShape& shape = *block.shape.shape;
                if (shape.x_for_index(ui::next_grapheme_boundary(text, g)) - shape.x_for_index(g) < 1) continue;
                const uint64_t offset = block.start + g;
                // At a wrap one offset has two places, the end of one line and the start of the
                // next. Passing true picks the start of the next line, where the character at this
                // offset is drawn; the line-end check below passes false to get the other place.
                const ui::Point at = blocks::caret_point(placed.blocks, offset, true);
                // Half a pixel moves the point off the edge between two glyphs and into the one
                // that starts there, which works because glyphs narrower than 1 px were skipped.
                EXPECT_EQ(blocks::hit_test(placed.blocks, {at.x + 0.5f, at.y + 0.5f}), offset)
                    << "round " << round << " in \"" << text << "\" at " << g;
            }
            // The end of each visual line is right of its text: nothing is under it.
            for (const auto& line : block.shape.lines) {
                const ui::Point end = blocks::caret_point(placed.blocks, block.start + line.end, false);
                // The last line is checked wherever it ends, even at x 0 in an empty paragraph. A
                // line ended by a wrap is checked only if its end lies right of x 0.
                if (line.end == text.size() || end.x > 0) {
                    EXPECT_EQ(blocks::hit_test(placed.blocks, {end.x + 0.5f, end.y + 0.5f}), std::nullopt)
                        << "round " << round << " line end " << line.end;
                }
            }
        }
    }
}

struct EditedText {
    shared::DocumentText before;
    shared::DocumentText after;
};

// Random paragraphs and the same after one random edit: a changed, inserted or removed
// paragraph, or a list item; unchanged blocks keep their ids.
EditedText random_edit(std::mt19937& random, int round) {
    auto paragraphs = random_paragraphs(random, 1 + random() % 8);
    auto before = make_text(paragraphs);
    // Ids are kept in a list parallel to the paragraphs and take the same insertions and removals,
    // because the second text is built from nothing and would otherwise number its blocks by
    // position.
    std::vector<core::Ulid> ids;
    for (const auto& block : before.blocks)
        ids.push_back(block.id);
    const size_t at = random() % paragraphs.size();
    std::optional<size_t> listed;
    switch (random() % 4) {
    case 0: paragraphs[at] += " fruit"; break;
    case 1:
        paragraphs.insert(paragraphs.begin() + long(at), "new words");
        ids.insert(ids.begin() + long(at), core::Ulid{99, uint64_t(round)});
        break;
    case 2:
        // A lone paragraph is not removed, so the text keeps at least one block. Such a round may
        // then have no edit at all, which must hold as well.
        if (paragraphs.size() > 1) {
            paragraphs.erase(paragraphs.begin() + long(at));
            ids.erase(ids.begin() + long(at));
        }
        break;
    default: listed = at; break;
    }
    auto after = make_text(paragraphs);
    for (size_t i = 0; i < after.blocks.size(); ++i)
        after.blocks[i].id = ids[i];
    // The label changes indent and marker while text and id stay the same, so a block matched by
    // id must still take these from the new text.
    if (listed) after.blocks[*listed].label = {1, 2, shared::ListKind::Numbered};
    // In about half the rounds the new text has a bold mark the old one lacks, often over a block
    // that is otherwise unchanged. Reuse that looked only at id and text would keep the old
    // segments. The end is held to the text's size for very short texts.
    if (random() % 2) after.spans.push_back({0, std::min<uint64_t>(3, after.text.size()), core::Mark::Strong});
    return {std::move(before), std::move(after)};
}

// The two texts are built separately, not by applying a splice, so this covers reuse found by
// comparing blocks over 200 random edits.
TEST(RepreparingProperty, AnEditThenAReprepareEqualsAFreshPrepare) {
    std::mt19937 random(17);
    const ElementStyle style;
    for (int round = 0; round < 200; ++round) {
        auto [before, after] = random_edit(random, round);
        const auto old = PreparedColumn::build(nullptr, share(before), std::nullopt, style);
        const auto shared_after = share(after);
        const auto again = PreparedColumn::build(old.column.get(), shared_after, std::nullopt, style);
        const auto fresh = PreparedColumn::build(nullptr, shared_after, std::nullopt, style);
        const auto& a = *again.column;
        const auto& f = *fresh.column;
        ASSERT_EQ(a.size(), f.size()) << round;
        EXPECT_EQ(a.texts, f.texts) << round;
        EXPECT_EQ(a.segments, f.segments) << round;
        EXPECT_EQ(a.indents, f.indents) << round;
        EXPECT_EQ(a.markers, f.markers) << round;
        EXPECT_EQ(*a.pieces, *f.pieces) << round;
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(*a.fonts[i].font, *f.fonts[i].font) << round;
            EXPECT_EQ(a.fonts[i].font_size, f.fonts[i].font_size) << round;
            EXPECT_EQ(a.fonts[i].line_height, f.fonts[i].line_height) << round;
            // Runs combine text, fonts, pieces and segments, so this also catches parts that are
            // each right but do not fit together.
            EXPECT_EQ(a.text_runs(i, style), f.text_runs(i, style)) << round;
        }
    }
}

class ReshapingProperty : public ui::backend_qt::QtPlatformTest {};

// Shapes carried over an edit, exact or estimated, are those the column would have had if it
// had been shaped afresh with the same blocks made exact.
TEST_F(ReshapingProperty, AnEditThenAReshapeEqualsAFreshShape) {
    ui::TextSystem text_system(platform_->text_system());
    std::mt19937 random(29);
    const ElementStyle style;
    const float width = 300;
    for (int round = 0; round < 60; ++round) {
        auto [before, after] = random_edit(random, round);
        const auto old = PreparedColumn::build(nullptr, share(before), std::nullopt, style);
        AdvanceCache advances;
        ShapeCache cache;
        ShapedColumn old_shaped =
            ShapedColumn::rebuild(*old.column, {}, {}, false, width, advances, text_system);
        std::vector<size_t> some;
        // Makes roughly half the blocks exact and leaves the rest estimated, so that both sorts
        // are carried over the edit.
        for (size_t i = 0; i < old.column->size(); ++i)
            if (random() % 2) some.push_back(i);
        old_shaped.shape_blocks(*old.column, some, width, style, cache, text_system);

        const auto again = PreparedColumn::build(old.column.get(), share(after), std::nullopt, style);
        // The old shapes are moved in and must not be used afterwards. The reuse map says which
        // old block each new one takes its shape from, so it has to come from the build that
        // started from the column those shapes belong to.
        const ShapedColumn carried = ShapedColumn::rebuild(*again.column, std::move(old_shaped),
                                                           again.reuse, true, width, advances, text_system);
        ShapedColumn fresh = ShapedColumn::rebuild(*again.column, {}, {}, false, width, advances, text_system);
        std::vector<size_t> exact;
        for (size_t i = 0; i < carried.exact.size(); ++i)
            if (carried.exact[i]) exact.push_back(i);
        // Only the blocks that came through the edit as exact are shaped here. An estimate and an
        // exact shape of one block can differ in their lines, so both columns need the same blocks
        // exact before they can be compared.
        fresh.shape_blocks(*again.column, exact, width, style, cache, text_system);
        ASSERT_EQ(carried.shapes.size(), fresh.shapes.size()) << round;
        for (size_t i = 0; i < fresh.shapes.size(); ++i) {
            const BlockShape& a = carried.shapes[i];
            const BlockShape& f = fresh.shapes[i];
            EXPECT_EQ(a.estimated, f.estimated) << round << " block " << i;
            EXPECT_EQ(a.lines, f.lines) << round << " block " << i;
            EXPECT_EQ(a.left, f.left) << round << " block " << i;
            EXPECT_EQ(a.line_height, f.line_height) << round << " block " << i;
            // Stops the test if a carried block has no shape, since the next check reads through
            // the pointer.
            ASSERT_TRUE(a.shape) << round << " block " << i;
            EXPECT_EQ(a.shape->len(), f.shape->len()) << round << " block " << i;
        }
    }
}

}  // namespace
}  // namespace penloft::canvas
