/*
 * Checks how a document's blocks are turned into a prepared column: per-block texts, fonts,
 * indents, markers, mark segments and take pieces. Most tests build a column from no previous one,
 * change the text, build again from the earlier column, and compare the result with a build made
 * from nothing, so reuse may save work but must not alter the outcome. Sharing is checked by
 * comparing addresses, and the work done by the count of blocks prepared. The last tests follow a
 * column on to its text runs, shape keys and cached shapes, and check the index lists used to pick
 * blocks.
 */
#include <gtest/gtest.h>

#include "penloft/canvas/prepared_column.h"
#include "penloft/shared/spans/apply.h"
#include "tests/canvas/canvas_fixture.h"
#include "tests/canvas/edit_steps_fixture.h"

namespace penloft::canvas {
namespace PENLOFT_FILE_LOCAL {

using testing::block_id;
using testing::make_text;
using testing::share;

// Covers the style rules on one text with a block of each sort. A level 2 heading gets size 24 on
// a 32 line, a level 4 heading 18 on 28, both at weight 700, while ordinary text stays at 400.
TEST(PreparedColumnTest, HeadingsListsAndLineBreaksGetTheirFontsIndentsAndTexts) {
    auto text = make_text({"Title", "Sub", "Deep", "item", "more\r\nof it", "plain"});
    text.blocks[0].section_start = true;
    text.blocks[0].section_level = 2;
    text.blocks[2].section_start = true;
    text.blocks[2].section_level = 4;
    // The label's first number is the one shown and the second is the depth: {3, 2} gives the
    // marker "3." and an indent of 2 × 32.4 = 64.8.
    text.blocks[3].label = {3, 2, shared::ListKind::Numbered};
    // A block with a carried item rather than a label is indented to that item's depth but gets no
    // marker of its own.
    text.blocks[4].carried = {0, 1, shared::ListKind::Bulleted};
    const ElementStyle style;
    const auto built = PreparedColumn::build(nullptr, share(text), std::nullopt, style);
    const auto& column = *built.column;
    EXPECT_EQ(built.prepared, 6u);
    EXPECT_EQ(column.fonts[0].font_size, 24);
    EXPECT_EQ(column.fonts[0].line_height, 32);
    EXPECT_EQ(column.fonts[0].font->weight, 700);
    EXPECT_EQ(column.fonts[2].font_size, 18);
    EXPECT_EQ(column.fonts[2].line_height, 28);
    EXPECT_EQ(column.fonts[2].font->weight, 700);
    EXPECT_EQ(column.fonts[5].font->weight, 400);
    EXPECT_FLOAT_EQ(column.indents[3], 64.8f);
    EXPECT_FLOAT_EQ(column.indents[4], 32.4f);
    EXPECT_EQ(column.indents[5], 0);
    EXPECT_EQ(column.markers[3], "3.");
    EXPECT_TRUE(column.markers[4].empty());
    // Each byte of a line break becomes one space, so "\r\n" gives two. The flattened text keeps
    // its byte length, and offsets into the block still fit it.
    EXPECT_EQ(column.texts[4], "more  of it");
    // The indent is taken off the column width, 702 - 64.8 = 637.2. In the next check 100 - 90
    // would leave 10, and the result is held at 25 so that a deep indent still leaves room to wrap
    // in.
    EXPECT_FLOAT_EQ(block_wrap_width(702, column.indents[3]), 637.2f);
    EXPECT_FLOAT_EQ(block_wrap_width(100, 90), 25);
}

// `text` with `inserted` typed at the end of block `block`, as the view's text follows typing.
std::shared_ptr<const shared::DocumentText> typed(const shared::DocumentText& text, size_t block,
                                                  const std::string& inserted) {
    shared::spans::TextSplice splice;
    splice.kind = 1;
    splice.node = block_id(block);
    // Splices count characters while blocks store byte offsets, so both ends are converted. The
    // two differ as soon as the text holds a character such as "é".
    const uint64_t start = text.char_of_byte(text.blocks[block].start);
    splice.position = text.char_of_byte(text.blocks[block].end);
    splice.offset_in_node = splice.position - start;
    // Typing happens at the very end of the block, so the offset within the block is also the
    // block's length before the edit.
    splice.node_length = splice.offset_in_node;
    splice.inserted = inserted;
    auto edited = shared::spans::apply(text, std::span(&splice, 1), {});
    if (!edited) ADD_FAILURE() << "the typing could not be placed";
    return share(std::move(*edited));
}

// A column prepared again after typing is the column prepared afresh, whether the previous
// build was of the text typed into or of an older one.
TEST(PreparedColumnTest, TypingThenAReprepareEqualsAFreshPrepare) {
    const ElementStyle style;
    auto start = make_text({"Title", "one two", "item\nmore", "three"});
    start.blocks[0].section_start = true;
    start.blocks[0].section_level = 1;
    start.blocks[2].label = {1, 1, shared::ListKind::Bulleted};
    start.spans = {{8, 11, core::Mark::Strong}, {23, 28, core::Mark::Emphasis}};
    const auto first = share(start);
    const auto once = typed(*first, 1, " four");
    const auto twice = typed(*once, 3, "é");
    const auto built_first = PreparedColumn::build(nullptr, first, std::nullopt, style);
    const auto built_once = PreparedColumn::build(built_first.column.get(), once, std::nullopt, style);
    // One block is prepared although "item\nmore" holds a line break: this text came from applying
    // a splice to the previous one, not from building a second text as the insertion test does.
    EXPECT_EQ(built_once.prepared, 1u);
    struct Case {
        const PreparedColumn* previous;
        std::shared_ptr<const shared::DocumentText> text;
    };
    // The third case skips a build: the column of the first text is used for a text two edits
    // later, so changes in both block 1 and block 3 have to be noticed.
    for (const Case& c : {Case{built_first.column.get(), once}, Case{built_once.column.get(), twice},
                          Case{built_first.column.get(), twice}}) {
        const auto again = PreparedColumn::build(c.previous, c.text, std::nullopt, style);
        const auto fresh = PreparedColumn::build(nullptr, c.text, std::nullopt, style);
        const auto& a = *again.column;
        const auto& f = *fresh.column;
        ASSERT_EQ(a.size(), f.size());
        EXPECT_EQ(a.texts, f.texts);
        EXPECT_EQ(a.segments, f.segments);
        EXPECT_EQ(a.indents, f.indents);
        EXPECT_EQ(a.markers, f.markers);
        // Pieces and fonts are compared by what they point to, since two separate builds may hold
        // equal values at different addresses.
        EXPECT_EQ(*a.pieces, *f.pieces);
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(*a.fonts[i].font, *f.fonts[i].font);
            EXPECT_EQ(a.fonts[i].font_size, f.fonts[i].font_size);
        }
    }
}

// Blocks of one short text, line breaks flattened, share one copy of it; a long text is its own.
TEST(PreparedColumnTest, BlocksOfOneShortTextShareIt) {
    // Forty characters is past the length at which equal texts are shared, so blocks 4 and 5 hold
    // the same words in separate storage.
    const std::string long_text(40, 'x');
    const auto built = PreparedColumn::build(
        nullptr, share(make_text({"ab", "ab", "a\nb", "a b", long_text, long_text})), std::nullopt,
        ElementStyle{});
    const auto& texts = built.column->texts;
    struct Case {
        size_t a;
        size_t b;
        bool shared;
    };
    // Blocks 2 and 3 differ in the source, "a\nb" against "a b", and become equal only once the
    // break is flattened, so sharing has to look at the flattened text. Blocks 1 and 2 differ even
    // then.
    for (const Case& c : {Case{0, 1, true}, Case{2, 3, true}, Case{1, 2, false}, Case{4, 5, false}}) {
        // Comparing data pointers tells one shared copy from two equal ones, which comparing the
        // texts could not.
        EXPECT_EQ(texts[c.a].view().data() == texts[c.b].view().data(), c.shared) << c.a << ' ' << c.b;
    }
    EXPECT_EQ(texts[1], "ab");
    EXPECT_EQ(texts[2], "a b");
    EXPECT_EQ(texts[5], long_text);
}

// Each build starts from its previous build's fonts: typing on and on keeps one entry per font
// the style gives, however many builds and blocks there are.
TEST(PreparedColumnTest, FontsStayOneEntryEachFromBuildToBuild) {
    const ElementStyle style;
    auto start = make_text({"Title", "one", "two", "Sub", "three"});
    start.blocks[0].section_start = true;
    start.blocks[0].section_level = 1;
    start.blocks[3].section_start = true;
    start.blocks[3].section_level = 1;
    auto text = share(start);
    auto built = PreparedColumn::build(nullptr, text, std::nullopt, style);
    // Two entries serve five blocks: one for both level 1 headings and one for the three plain
    // paragraphs.
    EXPECT_EQ(built.column->fonts.table().size(), 2u);
    for (int keystroke = 0; keystroke < 5; ++keystroke) {
        // The typed block runs 1, 2, 3, 4, 1, so the third keystroke lands in the heading "Sub"
        // and the others in plain text. Neither sort may add a font entry.
        text = typed(*text, 1 + size_t(keystroke) % 4, "x");
        built = PreparedColumn::build(built.column.get(), text, std::nullopt, style);
        EXPECT_EQ(built.column->fonts.table().size(), 2u) << keystroke;
    }
    EXPECT_EQ(built.column->fonts[3].font_size, built.column->fonts[0].font_size);
    // No dereference here: blocks 1 and 4 must hold the very same font object, not just equal
    // ones.
    EXPECT_EQ(built.column->fonts[4].font, built.column->fonts[1].font);
}

// Typing into one block leaves every other block's take pieces and mark segments as they were,
// shared with the previous build rather than copied, and the typed block's made afresh.
TEST(PreparedColumnTest, TypingInOneBlockSharesTheOtherBlocksPiecesAndSegments) {
    const ElementStyle style;
    auto start = make_text({"in a take", "bold words", "typed here", "plain"});
    const core::Ulid alt{9, 9};
    // The take starts five characters into "in a take" and runs to its end, which gives the pieces
    // 5 outside and 4 inside expected below.
    start.regions.push_back({alt, start.blocks[0].start + 5, start.blocks[0].end, 0, {}, {}});
    start.spans = {{start.blocks[1].start, start.blocks[1].start + 4, core::Mark::Strong}};
    const auto first = share(start);
    const auto once = typed(*first, 2, " more");
    const auto before = PreparedColumn::build(nullptr, first, std::nullopt, style);
    const auto after = PreparedColumn::build(before.column.get(), once, std::nullopt, style);
    const auto fresh = PreparedColumn::build(nullptr, once, std::nullopt, style);
    const PreparedColumn& old_column = *before.column;
    const PreparedColumn& column = *after.column;
    ASSERT_EQ(column.size(), 4u);
    EXPECT_EQ(*column.pieces, *fresh.column->pieces);
    EXPECT_EQ(column.segments, fresh.column->segments);
    EXPECT_EQ((*column.pieces)[0], (std::vector<Piece>{{5, PieceKind::Outside}, {4, PieceKind::Inside}}));
    // Block 3 lies after the typed block, so its place in the document moves by five characters.
    // Its pieces can still be shared because they hold lengths within the block, not document
    // offsets.
    for (const size_t unchanged : {0u, 1u, 3u}) {
        EXPECT_EQ((*column.pieces)[unchanged].begin(), (*old_column.pieces)[unchanged].begin())
            << "block " << unchanged;
        EXPECT_EQ(column.segments[unchanged].begin(), old_column.segments[unchanged].begin())
            << "block " << unchanged;
    }
    // "typed here" has 10 characters and " more" adds 5. The length is part of the piece, so the
    // old list of 10 cannot serve and a new one is needed.
    EXPECT_EQ((*column.pieces)[2], (std::vector<Piece>{{15, PieceKind::Outside}}));
    EXPECT_NE((*column.pieces)[2].begin(), (*old_column.pieces)[2].begin());
}

// After each of a writer's edits to a long text, the column prepared again from the one before
// is the column prepared afresh; after a key, the runs of blocks the key left alone are the
// previous column's own, not copies.
TEST(PreparedColumnTest, EachEditThenAReprepareEqualsAFreshPrepare) {
    const ElementStyle style;
    auto document = testing::long_document(300);
    auto column = PreparedColumn::build(nullptr, document.text, std::nullopt, style).column;
    for (const auto& step : testing::edit_steps()) {
        const auto edited = step.edit(document);
        const auto again = PreparedColumn::build(column.get(), edited.text, std::nullopt, style);
        const auto fresh = PreparedColumn::build(nullptr, edited.text, std::nullopt, style);
        const auto& a = *again.column;
        const auto& f = *fresh.column;
        ASSERT_EQ(a.size(), f.size()) << step.name;
        EXPECT_EQ(a.texts, f.texts) << step.name;
        EXPECT_EQ(a.segments, f.segments) << step.name;
        EXPECT_EQ(a.indents, f.indents) << step.name;
        EXPECT_EQ(a.markers, f.markers) << step.name;
        EXPECT_EQ(*a.pieces, *f.pieces) << step.name;
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(*a.fonts[i].font, *f.fonts[i].font) << step.name << ", block " << i;
            EXPECT_EQ(a.fonts[i].font_size, f.fonts[i].font_size) << step.name << ", block " << i;
            EXPECT_EQ(a.fonts[i].line_height, f.fonts[i].line_height) << step.name << ", block " << i;
        }
        // Only an edit that can name the range of blocks changed since the document before it is
        // held to an exact count of prepared blocks. For other edits, equality with the fresh
        // column is all that is asked.
        if (const auto changed = edited.text->edited.changed_since(*document.text)) {
            EXPECT_EQ(again.prepared, changed->second - changed->first) << step.name;
            for (const size_t i : {size_t(0), size_t(64), a.size() - 1}) {
                // Items are stored in chunks of kChunkItems, and a chunk is shared or replaced
                // whole. An untouched block in the changed block's chunk therefore moves to a new
                // address too, which is why chunk numbers are compared and not block numbers.
                const bool left_alone = i / kChunkItems != changed->first / kChunkItems;
                EXPECT_EQ(&a.texts[i] == &column->texts[i], left_alone) << step.name << ", block " << i;
                EXPECT_EQ(&(*a.pieces)[i] == &(*column->pieces)[i], left_alone) << step.name << ", block " << i;
            }
        }
        // Document and column must advance together: the next step's changed range is measured
        // from this document, and its addresses are compared with this column.
        document = edited;
        column = again.column;
    }
}

// Blocks are matched by id, not by position: one paragraph put at the front moves all the others
// along, yet only the new one is prepared.
TEST(PreparedColumnTest, InsertingAParagraphPreparesOnlyTheNewBlock) {
    const ElementStyle style;
    auto before = make_text({"one", "two", "three"});
    const auto first = PreparedColumn::build(nullptr, share(before), std::nullopt, style);
    auto after = make_text({"new", "one", "two", "three"});
    // A newly made text numbers its ids by position, so "one" would get the id "two" had before.
    // The new paragraph gets an id of its own and the others get back the ids they had in the
    // first text.
    after.blocks[0].id = core::Ulid{7, 7};
    for (size_t i = 1; i < 4; ++i)
        after.blocks[i].id = block_id(i - 1);
    const auto second = PreparedColumn::build(first.column.get(), share(after), std::nullopt, style);
    EXPECT_EQ(second.prepared, 1u);
    // The map has an entry per new block, giving its index in the previous column or nothing if it
    // had to be prepared: new block 1 comes from old block 0, and so on.
    EXPECT_EQ(second.reuse, (ReuseMap{std::nullopt, 0, 1, 2}));
    // A block holding a line break is never reused.
    auto broken = make_text({"a\nb"});
    const auto once = PreparedColumn::build(nullptr, share(broken), std::nullopt, style);
    const auto twice = PreparedColumn::build(once.column.get(), share(broken), std::nullopt, style);
    EXPECT_EQ(twice.prepared, 1u);
}

TEST(PreparedColumnTest, APreviewedTakeRepreparesTheBlocksThatHoldIt) {
    const ElementStyle style;
    auto text = make_text({"before", "in a take", "after"});
    const core::Ulid alt{9, 9};
    text.regions.push_back({alt, text.blocks[1].start + 5, text.blocks[1].end, 0, {}, {}});
    const auto plain = PreparedColumn::build(nullptr, share(text), std::nullopt, style);
    EXPECT_EQ((*plain.column->pieces)[1],
              (std::vector<Piece>{{5, PieceKind::Outside}, {4, PieceKind::Inside}}));
    // The text is the same and only the previewed take differs, so reuse cannot rest on text and
    // ids alone. Block 1 is the one holding the take, hence a count of one.
    const auto previewed = PreparedColumn::build(plain.column.get(), share(text), alt, style);
    EXPECT_EQ(previewed.prepared, 1u);
    EXPECT_EQ((*previewed.column->pieces)[1][1].kind, PieceKind::Highlighted);
}

// Text runs are cut wherever the take pieces or the marks change. Block 1 lies wholly in a take,
// so its only cut is where the bold word ends, after 4 characters.
TEST(PreparedColumnTest, RunsColourTakesAndCarryMarks) {
    const ElementStyle style;
    const Palette& p = style.palette;
    auto text = make_text({"plain", "bold take"});
    text.regions.push_back({core::Ulid{9, 9}, text.blocks[1].start, text.blocks[1].end, 0, {}, {}});
    text.spans.push_back({text.blocks[1].start, text.blocks[1].start + 4, core::Mark::Strong});
    auto empty = make_text({""});
    const auto column = PreparedColumn::build(nullptr, share(text), std::nullopt, style).column;

    const auto plain = column->text_runs(0, style);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].len, 5u);
    EXPECT_EQ(plain[0].color, tint(p.ink, p.text_alpha));

    const auto marked = column->text_runs(1, style);
    ASSERT_EQ(marked.size(), 2u);
    EXPECT_EQ(marked[0].len, 4u);
    EXPECT_EQ(marked[0].font.weight, 700);
    EXPECT_EQ(marked[0].color, p.accent);
    EXPECT_EQ(marked[1].font.weight, 400);

    const auto nothing = PreparedColumn::build(nullptr, share(empty), std::nullopt, style).column;
    const auto zero = nothing->text_runs(0, style);
    // An empty block still yields one run, of length zero, so code that shapes it has a font to
    // work with.
    ASSERT_EQ(zero.size(), 1u);
    EXPECT_EQ(zero[0].len, 0u);
}

// A document of many short paragraphs holds one pieces list per length, not one per block.
TEST(PreparedColumnTest, BlocksOfOneLengthOutsideTakesShareTheirPieces) {
    const ElementStyle style;
    auto text = make_text({"ab", "cd", "efg", "hi"});
    text.regions.push_back({core::Ulid{9, 9}, text.blocks[3].start, text.blocks[3].end, 0, {}, {}});
    const auto column = PreparedColumn::build(nullptr, share(text), std::nullopt, style).column;
    const BlockPieces& pieces = *column->pieces;
    EXPECT_EQ(pieces[0], (std::vector<Piece>{{2, PieceKind::Outside}}));
    EXPECT_EQ(pieces[0].begin(), pieces[1].begin());
    EXPECT_EQ(pieces[2], (std::vector<Piece>{{3, PieceKind::Outside}}));
    EXPECT_EQ(pieces[3], (std::vector<Piece>{{2, PieceKind::Inside}}));
    EXPECT_NE(pieces[3].begin(), pieces[0].begin());
}

// The key is made from what a block looks like, not from which block it is, so two blocks with the
// same text, style and width lead to one cache entry.
TEST(PreparedColumnTest, EqualKeysShapeOnceAndShareTheShape) {
    const ElementStyle style;
    testing::FakeText fake;
    const auto column =
        PreparedColumn::build(nullptr, share(make_text({"same", "same"})), std::nullopt, style).column;
    ShapeCache cache;
    const auto k0 = column->shape_key(0, style, 702);
    const auto k1 = column->shape_key(1, style, 702);
    EXPECT_EQ(k0, k1);
    auto a = column->exact_shape(0, k0, 702, style, cache, fake.system);
    auto b = column->exact_shape(1, k1, 702, style, cache, fake.system);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->get(), b->get());
    // The second request is answered from the cache: both blocks got their shape, but the text
    // system was asked once.
    EXPECT_EQ(cache.shapings, 1u);
}

TEST(IndexLists, MergeAndPickByIds) {
    // The range is half open, so 3 to 6 gives 3, 4 and 5. The extra lists may be unsorted, repeat
    // an index or lie outside the range; the result is sorted with each index once.
    EXPECT_EQ(merge_indices(3, 6, std::vector<size_t>{5, 1}, std::vector<size_t>{3, 9}),
              (std::vector<size_t>{1, 3, 4, 5, 9}));
    // A range whose end comes before its start counts as empty.
    EXPECT_EQ(merge_indices(6, 3, {}, {}), std::vector<size_t>{});
    const std::vector<core::Ulid> ids{block_id(0), block_id(1), block_id(2), block_id(1)};
    // An id that occurs twice selects both of its blocks, in ascending order.
    EXPECT_EQ(blocks_with_ids(ids, std::vector<core::Ulid>{block_id(1)}),
              (std::vector<size_t>{1, 3}));
    EXPECT_TRUE(blocks_with_ids(ids, {}).empty());
}

}  // namespace
}  // namespace penloft::canvas
