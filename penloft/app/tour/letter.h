// The scripted run's reach into the letter (the document as the main column shows it, with the
// take in use at every fork) for the steps that walk forks and takes: the window's document
// view, a key or a caret placement followed by a settle, the text at a fork's spans, what the
// canvas draws over a fork while a take is ghosted, the first paragraph that opens in prose and
// the take the letter shows at a fork. Main thread only, between the run's awaits.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "penloft/app/tour/run.h"
#include "penloft/core/model/ulid.h"
#include "penloft/shared/text/document_text.h"
#include "ui/core/entity.h"
#include "ui/core/task.h"

namespace penloft::canvas::document {
class DocumentView;
}

namespace penloft::app::tour::letter {

using View = penloft::canvas::document::DocumentView;

// A byte range of a shown text, end excluded.
struct ByteRange {
    uint64_t start = 0;
    uint64_t end = 0;
};

ui::Entity<View> view_entity(const Run& run);
const View& view_of(const Run& run);

// The chord through the platform's key table, then a settle.
ui::Task<void> press(const Run& run, std::string_view chord);
// The caret to a char offset with an empty selection, then a settle.
ui::Task<void> caret_to(const Run& run, uint64_t offset);

// The slices of `text` at the ranges, in order, joined with " / ". A range off a character
// boundary or past the text is a broken invariant of the run.
std::string text_at_ranges(std::string_view text, std::span<const ByteRange> ranges);
// The text at every span of `fork` in `shown`.
std::string text_at_fork(const shared::DocumentText& shown, const core::Ulid& fork);
// What the canvas drew over `fork`: the ghosted take's text while the last frame ghosted one
// there, else "(no ghost) " and the letter's text at the fork.
std::string ghost_text(const View& view, const core::Ulid& fork);
// The char offset where the first block that opens outside every fork begins; a letter whose
// every block opens inside a fork is a broken invariant of the run.
uint64_t plain_paragraph_start(const View& view);
// The take the letter shows at `fork`: the one chosen for it, else the one its span shows (the
// first, for a fork never chosen), else the first row of an open stack of that fork.
std::optional<core::Ulid> letter_take(const View& view, const core::Ulid& fork);
// The number of chars before the fork's first span, plus one: inside the fork's text.
std::optional<uint64_t> one_past_fork_start(const shared::DocumentText& shown,
                                            const core::Ulid& fork);

}  // namespace penloft::app::tour::letter
