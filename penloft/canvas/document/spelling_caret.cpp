// The view's spelling at the caret: the misspelt word the caret stands on, learning or ignoring
// it, replacing it with a guess, and the word being typed that the waves leave alone.
#include <algorithm>

#include "penloft/canvas/document/document_view.h"

namespace penloft::canvas::document {
namespace {

// The caret's offset as bytes of its column's text.
uint64_t caret_byte(const ShownText& text, uint64_t caret) {
    return text.byte_of_char(std::min(caret, text.utf8.chars));
}

// Whether `column` is still open, so that a range carried from it still means something.
bool column_open(const Column& column, const std::optional<SecondColumn>& second,
                 const std::optional<TakeStack>& stack) {
    switch (column.kind) {
        case ColumnKind::Main:
            return true;
        case ColumnKind::Second:
            return second.has_value();
        case ColumnKind::Stack:
            return stack && stack->panel_of(column.take);
    }
    return false;
}

}  // namespace

std::optional<Misspelling> DocumentView::misspelling_at_caret() const {
    if (!spelling_) return std::nullopt;
    const SharedShown shown = column_view().text;
    if (!shown) return std::nullopt;
    const ShownText& text = *shown;
    const uint64_t at = caret_byte(text, caret_offset());
    const auto block = std::ranges::find_if(
        text.blocks, [&](const shared::TextBlock& b) { return b.start <= at && at <= b.end; });
    if (block == text.blocks.end()) return std::nullopt;
    const std::string_view block_text = std::string_view(text.text).substr(block->start, block->end - block->start);
    // Only what the screen or the sweep already asked: the checker is never called from here.
    const auto ranges = spell_cache_->lookup(block_text, checker_->generation());
    if (!ranges) return std::nullopt;
    const uint64_t in_block = at - block->start;
    for (const auto& [start, end] : **ranges) {
        if (start <= in_block && in_block <= end) {
            return Misspelling{std::string(block_text.substr(start, end - start)),
                               {text.char_of_byte(block->start + start), text.char_of_byte(block->start + end)}};
        }
    }
    return std::nullopt;
}

void DocumentView::learn_spelling(ui::Window&, ui::Context<DocumentView>& cx) {
    const auto misspelt = misspelling_at_caret();
    if (!misspelt) return;
    checker_->learn(misspelt->word);
    cx.notify();
    cx.emit(ViewEvent::WordLearned);
}

void DocumentView::ignore_spelling(ui::Window&, ui::Context<DocumentView>& cx) {
    const auto misspelt = misspelling_at_caret();
    if (!misspelt) return;
    checker_->ignore(misspelt->word);
    cx.notify();
    cx.emit(ViewEvent::WordIgnored);
}

bool DocumentView::replace_word(Column column, CharRange range, std::string_view word,
                                std::string_view with, ui::Context<DocumentView>& cx) {
    marked_range_.reset();
    // A guess picked after the text or the keyboard moved on must not land on other words.
    if (column != column_ || !column_open(column, second_, stack_)) return false;
    const SharedShown shown = column_view(column).text;
    if (!shown || range.start > range.end || range.end > shown->utf8.chars) return false;
    const uint64_t start = shown->byte_of_char(range.start);
    const uint64_t end = shown->byte_of_char(range.end);
    if (std::string_view(shown->text).substr(start, end - start) != word) return false;
    const uint64_t before = session_.revision();
    insert_text(range.start, range.end, with);
    if (session_.revision() == before) return false;
    refresh(cx);
    cx.emit(ViewEvent::WordReplaced);
    return true;
}

void DocumentView::secondary_press(ui::Point point, ui::Window& window, ui::Context<DocumentView>& cx) {
    // A press inside the selection keeps it, so that the menu acts on it.
    if (const auto& selection = session_.selection(); selection && selection->anchor != selection->head) {
        if (const auto hit = offset_at_point(point)) {
            const SharedShown shown = column_view().text;
            const uint64_t pressed = shown->char_of_byte(hit->first);
            const auto [low, high] = std::minmax(selection->anchor, selection->head);
            if (low <= pressed && pressed < high) {
                focus_handle_.focus(window.focus());
                return;
            }
        }
    }
    // Only the main column's choice points can be selected by a press.
    std::optional<core::Ulid> span;
    const ColumnHit hit = DocumentElement::column_at_point(*geometry_, point);
    if (hit.column.kind == ColumnKind::Main && hit.placed) {
        if (const auto offset = blocks::hit_test(hit.placed->blocks, hit.point)) {
            const auto& regions = shown()->regions;
            const auto holding = std::find_if(regions.rbegin(), regions.rend(), [&](const shared::AlternativeRegion& r) {
                return r.start <= *offset && *offset < r.end;
            });
            if (holding != regions.rend()) span = holding->alt;
        }
    }
    if (span != active_alt_) {
        active_alt_ = span;
        cx.notify();
    }
    place_caret_at(point, window, cx);
}

void DocumentView::release_typing_word() {
    if (!typing_word_) return;
    if (typing_word_->column != column_) {
        typing_word_.reset();
        return;
    }
    const SharedShown shown = column_view().text;
    if (!shown) {
        typing_word_.reset();
        return;
    }
    const uint64_t at = caret_byte(*shown, caret_offset());
    if (at < typing_word_->start || at > typing_word_->end) typing_word_.reset();
}

}  // namespace penloft::canvas::document
