#include "ui/text/paragraph_chunks.h"

#include <algorithm>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/utext.h>

namespace ui {
namespace {

// Sentences gather into a piece until it holds this many bytes; no piece grows past the most.
constexpr size_t kLeastPiece = 1024;
constexpr size_t kMostPiece = 4096;

bool is_space(char c) {
    return c == ' ' || c == '\t';
}

// Code points of the scripts written right to left, and of the marks that switch direction.
bool right_to_left(char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x10800 && c <= 0x10FFF) ||
           (c >= 0x1E800 && c <= 0x1EFFF) || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

bool shapes_piecewise(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (i + length > text.size()) return true;
        char32_t c = length == 4 ? lead & 0x07u : length == 3 ? lead & 0x0Fu : lead & 0x1Fu;
        for (size_t k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        if (right_to_left(c)) return false;
        i += length;
    }
    return true;
}

std::vector<size_t> piece_ends(std::string_view text) {
    std::vector<size_t> ends;
    size_t start = 0;
    size_t last_space_end = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!is_space(text[i]) || (i + 1 < text.size() && is_space(text[i + 1]))) continue;
        // `i` is the last space of a run of them; a piece may end after it.
        const size_t end = i + 1;
        if (end == text.size()) break;
        const size_t held = end - start;
        const bool after_sentence = i > 0 && (text[i - 1] == '.' || text[i - 1] == '!' ||
                                              text[i - 1] == '?' || text[i - 1] == ';');
        if ((after_sentence && held >= kLeastPiece) || held >= kMostPiece) {
            // Past the most, the piece ends at the space before it went over, if any.
            const size_t cut = held > kMostPiece && last_space_end > start ? last_space_end : end;
            ends.push_back(cut);
            start = cut;
        }
        last_space_end = end;
    }
    ends.push_back(text.size());
    return ends;
}

LineLayout join_pieces(std::span<const std::shared_ptr<const LineLayout>> pieces) {
    LineLayout joined;
    joined.pieces.reserve(pieces.size());
    size_t first_stop = 0;
    for (const auto& piece : pieces) {
        joined.font_size = piece->font_size;
        joined.ascent = std::max(joined.ascent, piece->ascent);
        joined.descent = std::max(joined.descent, piece->descent);
        joined.pieces.push_back({piece, joined.len, joined.width, first_stop});
        // Each piece's last stop is its end, which the next piece's first stop stands at.
        first_stop += piece->stop_count() - 1;
        joined.len += piece->len;
        joined.width += piece->width;
    }
    return joined;
}

bool breaks_afresh(std::string_view text, size_t at) {
    const auto letter_or_digit = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    if (at == 0) return true;
    if (at >= text.size() || !letter_or_digit(text[at]) || text[at - 1] != ' ') return false;
    size_t before = at - 1;
    while (before > 0 && text[before] == ' ' && at - before <= kBreakContext)
        --before;
    return letter_or_digit(text[before]);
}

namespace {

// The offsets after which ICU's line breaking rules allow a break, read forward from `from`
// on, which must be where breaking may begin afresh; the text's end closes them. The rules see
// the text from `from` on only, so that no call costs the text before it.
class BreakOpportunities {
public:
    BreakOpportunities(std::string_view text, size_t from) : size_(text.size()), origin_(from) {
        const std::string_view seen = text.substr(origin_);
        utext_ = utext_openUTF8(nullptr, seen.data(), static_cast<int64_t>(seen.size()), &status_);
        lines_.reset(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status_));
        if (U_SUCCESS(status_)) lines_->setText(utext_, status_);
    }
    ~BreakOpportunities() { utext_close(utext_); }
    BreakOpportunities(const BreakOpportunities&) = delete;
    BreakOpportunities& operator=(const BreakOpportunities&) = delete;

    // The first after `offset`, which is not before the `from` given.
    size_t first_after(size_t offset) {
        if (U_FAILURE(status_) || offset >= size_) return size_;
        return checked(lines_->following(static_cast<int32_t>(offset - origin_)));
    }
    size_t next() {
        if (U_FAILURE(status_)) return size_;
        return checked(lines_->next());
    }

private:
    size_t checked(int32_t at) const {
        return at == icu::BreakIterator::DONE || at < 0 ? size_ : origin_ + static_cast<size_t>(at);
    }

    size_t size_;
    size_t origin_;
    UErrorCode status_ = U_ZERO_ERROR;
    UText* utext_ = nullptr;
    std::unique_ptr<icu::BreakIterator> lines_;
};

}  // namespace

std::vector<size_t> break_into_lines(const LineLayout& line, std::string_view text,
                                     float wrap_width) {
    return break_lines(line, text, wrap_width, {}).wraps;
}

BrokenLines break_lines(const LineLayout& line, std::string_view text, float wrap_width,
                        const EarlierLines& earlier) {
    BrokenLines broken;
    const auto visible_end = [&](size_t start, size_t end) {
        while (end > start && is_space(text[end - 1]))
            --end;
        return end;
    };
    if (earlier.lines != nullptr) {
        const BrokenLines& old = *earlier.lines;
        size_t kept = 0;
        while (kept < old.wraps.size() && old.decided[kept] + kBreakContext <= earlier.same_until)
            ++kept;
        while (kept > 0 && !breaks_afresh(text, old.wraps[kept - 1]))
            --kept;
        broken.wraps.assign(old.wraps.begin(), old.wraps.begin() + kept);
        broken.decided.assign(old.decided.begin(), old.decided.begin() + kept);
    }
    // Whether the wrap just made meets one of the earlier lines past the edit, whose lines then
    // follow as they were, moved.
    size_t old_index = 0;
    const auto meets_earlier = [&] {
        const size_t wrap = broken.wraps.back();
        if (earlier.lines == nullptr || wrap < earlier.same_from + kBreakContext) return false;
        const BrokenLines& old = *earlier.lines;
        const auto was = static_cast<size_t>(static_cast<std::ptrdiff_t>(wrap) - earlier.moved);
        while (old_index < old.wraps.size() && old.wraps[old_index] < was)
            ++old_index;
        if (old_index == old.wraps.size() || old.wraps[old_index] != was) return false;
        for (size_t k = old_index + 1; k < old.wraps.size(); ++k) {
            broken.wraps.push_back(
                static_cast<size_t>(static_cast<std::ptrdiff_t>(old.wraps[k]) + earlier.moved));
            broken.decided.push_back(
                static_cast<size_t>(static_cast<std::ptrdiff_t>(old.decided[k]) + earlier.moved));
        }
        return true;
    };
    const auto wrap_at = [&](size_t wrap, size_t at) {
        broken.wraps.push_back(wrap);
        broken.decided.push_back(at);
        return meets_earlier();
    };

    size_t line_start = broken.wraps.empty() ? 0 : broken.wraps.back();
    // The line start's x, asked for once per line rather than once per break tried.
    float start_x = line.x_for_index(line_start);
    const auto begin_line = [&](size_t at) {
        line_start = at;
        start_x = line.x_for_index(at);
    };
    const auto width_to = [&](size_t end) { return line.x_for_index(end) - start_x; };
    // The last break where the line still fits.
    size_t fitting = line_start;
    BreakOpportunities opportunities(text, line_start);
    bool done = false;
    for (size_t at = opportunities.first_after(line_start); !done; at = opportunities.next()) {
        while (true) {
            const bool fits = width_to(visible_end(line_start, at)) <= wrap_width;
            if (fits && wrap_width > 0) {
                fitting = at;
                break;
            }
            if (fitting > line_start) {
                // What fitted ends the line; the word that did not begins the next.
                done = wrap_at(fitting, at);
                begin_line(fitting);
                if (done) break;
                continue;
            }
            if (wrap_width <= 0) {
                // Each word on a line of its own.
                if (at < text.size()) done = wrap_at(at, at);
                begin_line(at);
                fitting = at;
                break;
            }
            // A word wider than the line breaks after the last character that fits, keeping one
            // character on each line at least.
            const size_t word_end = visible_end(line_start, at);
            size_t cut = line_start;
            for (size_t i = line.stops_before(line_start + 1); i < line.stop_count(); ++i) {
                const size_t stop = line.stop(i).index;
                if (stop >= word_end) break;
                if (cut != line_start && width_to(stop) > wrap_width) break;
                cut = stop;
            }
            if (cut == line_start || cut >= word_end) {
                fitting = at;
                break;
            }
            done = wrap_at(cut, at);
            begin_line(cut);
            fitting = cut;
            if (done) break;
        }
        if (at >= text.size()) break;
    }
    // A break at the very end would begin an empty line.
    while (!broken.wraps.empty() && broken.wraps.back() >= text.size()) {
        broken.wraps.pop_back();
        broken.decided.pop_back();
    }
    return broken;
}

}  // namespace ui
