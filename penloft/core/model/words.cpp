#include "penloft/core/model/words.h"

#include <algorithm>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace penloft::core::words {
namespace {

enum class CharClass { Whitespace, Word, Other };

CharClass char_class(char32_t c) {
    const auto point = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(point, UCHAR_WHITE_SPACE)) return CharClass::Whitespace;
    if (c == U'_' || u_hasBinaryProperty(point, UCHAR_ALPHABETIC)) return CharClass::Word;
    switch (u_charType(point)) {
        case U_DECIMAL_DIGIT_NUMBER:
        case U_LETTER_NUMBER:
        case U_OTHER_NUMBER:
            return CharClass::Word;
        default:
            return CharClass::Other;
    }
}

bool is_apostrophe(char32_t c) {
    return c == U'\'' || c == U'\u2019';
}

// Marks and joiners carry no class of their own: they belong to the char they follow.
bool clings(char32_t c) {
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_NON_SPACING_MARK:
        case U_COMBINING_SPACING_MARK:
        case U_ENCLOSING_MARK:
        case U_FORMAT_CHAR:
            return true;
        default:
            return false;
    }
}

// Building a word iterator loads its rules; one per thread is kept and reset per text.
icu::BreakIterator* word_iterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        return U_FAILURE(status) ? nullptr : std::move(made);
    }();
    return iterator.get();
}

// The chars of [start, end) that the extra rules keep, as maximal runs.
void keep_word_chars(std::u32string_view chars, size_t start, size_t end,
                     std::vector<CharRange>& out) {
    bool previous = false;
    for (size_t k = start; k < end; ++k) {
        const char32_t c = chars[k];
        // ICU joins an apostrophe only between two letters.
        const bool kept = char_class(c) == CharClass::Word || (previous && clings(c)) ||
                          (previous && is_apostrophe(c) && k + 1 < end);
        if (kept && previous) {
            out.back().end = k + 1;
        } else if (kept) {
            out.push_back({k, k + 1});
        }
        previous = kept;
    }
}

const CharRange* span_holding(const std::vector<CharRange>& spans, size_t index) {
    const auto after = std::ranges::upper_bound(spans, index, {}, &CharRange::start);
    if (after == spans.begin()) return nullptr;
    const CharRange& span = *std::prev(after);
    return index < span.end ? &span : nullptr;
}

}  // namespace

std::vector<CharRange> word_spans(std::u32string_view chars) {
    std::vector<CharRange> spans;
    if (chars.empty()) return spans;
    icu::BreakIterator* iterator = word_iterator();
    // Without ICU's rules every run of word chars is a word.
    if (!iterator) {
        keep_word_chars(chars, 0, chars.size(), spans);
        return spans;
    }
    const icu::UnicodeString text = icu::UnicodeString::fromUTF32(
        reinterpret_cast<const UChar32*>(chars.data()), static_cast<int32_t>(chars.size()));
    iterator->setText(text);
    // ICU counts UTF-16 units; `at` follows in chars.
    int32_t unit = iterator->first();
    size_t at = 0;
    for (int32_t next = iterator->next(); next != icu::BreakIterator::DONE;
         next = iterator->next()) {
        const size_t start = at;
        at += static_cast<size_t>(text.countChar32(unit, next - unit));
        unit = next;
        if (iterator->getRuleStatus() >= UBRK_WORD_NONE_LIMIT)
            keep_word_chars(chars, start, std::min(at, chars.size()), spans);
    }
    return spans;
}

bool is_word_char_at(std::u32string_view chars, size_t index) {
    if (index >= chars.size()) return false;
    return span_holding(word_spans(chars), index) != nullptr;
}

CharRange word_at(std::u32string_view chars, size_t index) {
    if (chars.empty()) return {0, 0};
    const size_t i = std::min(index, chars.size());
    const std::vector<CharRange> spans = word_spans(chars);
    if (const CharRange* word = span_holding(spans, i)) return *word;
    if (i > 0) {
        if (const CharRange* word = span_holding(spans, i - 1)) return *word;
    }
    // A mark or joiner takes the class of the char it follows.
    std::vector<CharClass> classes(chars.size());
    for (size_t k = 0; k < chars.size(); ++k)
        classes[k] = k > 0 && clings(chars[k]) ? classes[k - 1] : char_class(chars[k]);
    const size_t at = std::min(i, chars.size() - 1);
    const auto same_run = [&](size_t k) {
        return classes[k] == classes[at] && span_holding(spans, k) == nullptr;
    };
    CharRange run{at, at + 1};
    while (run.start > 0 && same_run(run.start - 1))
        --run.start;
    while (run.end < chars.size() && same_run(run.end))
        ++run.end;
    return run;
}

std::optional<CharRange> word_run_at(std::u32string_view chars, size_t index) {
    const size_t at = std::min(index, chars.size());
    // Word boundaries stand on both sides of a space, so the stretch between the nearest ones
    // parts into the words the whole text would give there.
    const size_t space_before = chars.substr(0, at).rfind(U' ');
    const size_t from = space_before == std::u32string_view::npos ? 0 : space_before;
    const size_t to = std::min(chars.find(U' ', at), chars.size());
    const std::vector<CharRange> spans = word_spans(chars.substr(from, to - from));
    const auto in_word = [&](size_t k) {
        return k < to && span_holding(spans, k - from) != nullptr;
    };
    if (!in_word(at) && !(at > from && in_word(at - 1))) return std::nullopt;
    CharRange run{at, at};
    while (run.start > from && in_word(run.start - 1))
        --run.start;
    while (in_word(run.end))
        ++run.end;
    return run;
}

}  // namespace penloft::core::words
