// The document the pictures show: headings of three levels, lists to depth three, the four marks,
// a choice point with three takes, a misspelt word, a commented stretch and another writer.
#pragma once

#include <string>
#include <vector>

#include "tests/canvas/canvas_fixture.h"

namespace penloft::canvas::testing {

// The text's region and the stack's panels both use these ids, which is what ties a panel to its
// take.
inline const core::Ulid kChoice{70, 1};
inline const core::Ulid kTakes[3] = {{71, 1}, {71, 2}, {71, 3}};

// Offsets count bytes in `text.text` and hold just for the take the text was built with: "a ladder
// stood" is 6 bytes shorter than the default, so everything after the take moves up by 6.
struct PictureText {
    shared::DocumentText text;
    // Bytes of interest in the main text.
    uint64_t take_start = 0;
    uint64_t take_end = 0;
    uint64_t misspelt_start = 0;
    uint64_t comment_start = 0;
    uint64_t comment_end = 0;
    uint64_t peer = 0;
};

// Gives the first match, so a searched word must not occur earlier in the text. A missing word
// gives the largest `uint64_t`, not an error.
inline uint64_t find(const shared::DocumentText& text, const std::string& what) {
    return text.text.find(what);
}

// The main text, with `take` in use at the choice point.
inline PictureText picture_text(const std::string& take = "an old ladder leaned") {
    const std::string body = "Under the trees " + take +
                             " against the wall, and the fruit fell unpicked. Some words are in "
                             "emphasis, some strong, some underlined and some deleted; one is "
                             "misspeled.";
    // The code below addresses these ten blocks by index: 0 to 2 are headings, 3 the body, 4 to 6
    // bullets, 7 and 8 numbered items and 9 the commented paragraph. Adding a block means shifting
    // those indices.
    auto text = make_text({"The Orchard", "Summers after", "What remained", body, "ladders", "rungs",
                           "splinters", "Pick the fruit.", "Carry it home.",
                           "A commented stretch where another writer is typing."});
    text.blocks[0].section_start = true;
    text.blocks[0].section_level = 1;
    text.blocks[1].section_start = true;
    text.blocks[1].section_level = 2;
    text.blocks[2].section_start = true;
    text.blocks[2].section_level = 3;
    text.blocks[3].space_above = 16;
    // Blocks 4, 5 and 6 get depths 1, 2 and 3 from `i - 3`.
    for (size_t i = 4; i < 7; ++i)
        text.blocks[i].label = {1, uint8_t(i - 3), shared::ListKind::Bulleted};
    text.blocks[7].label = {1, 1, shared::ListKind::Numbered};
    text.blocks[8].label = {2, 1, shared::ListKind::Numbered};
    text.blocks[9].space_above = 16;
    PictureText picture;
    picture.take_start = find(text, take);
    picture.take_end = picture.take_start + take.size();
    text.regions.push_back({kChoice, picture.take_start, picture.take_end, 0, "ladder",
                            {kTakes[0], kTakes[1], kTakes[2]}});
    // Marks the first occurrence of `word`, reading and changing `text` by reference, so it can be
    // used just until `text` is moved away.
    const auto mark = [&](const std::string& word, core::Mark kind) {
        const uint64_t at = find(text, word);
        text.spans.push_back({at, at + word.size(), kind});
    };
    mark("emphasis", core::Mark::Emphasis);
    mark("strong", core::Mark::Strong);
    mark("underlined", core::Mark::Underline);
    mark("deleted", core::Mark::Deleted);
    text.spans = shared::normalize_spans(text.spans);
    picture.misspelt_start = find(text, "misspeled");
    picture.comment_start = find(text, "commented stretch");
    picture.comment_end = picture.comment_start + std::string("commented stretch").size();
    picture.peer = find(text, "is typing");
    // The move comes last because the searches above still read `text`.
    picture.text = std::move(text);
    return picture;
}

// One panel's text per take.
inline std::vector<std::string> take_texts() {
    // The order is that of `kTakes`, and the first entry has to equal the default take of
    // `picture_text`.
    return {"an old ladder leaned", "a ladder stood", "nothing leaned"};
}

}  // namespace penloft::canvas::testing
