#include "ui/text/text_system.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <deque>
#include <functional>
#include <unordered_map>
#include <utility>

#include "ui/text/paragraph_chunks.h"
#include "ui/text/paragraph_relayout.h"

namespace ui {
namespace {

// A run whose font is one of the interned fonts, named by its place among them.
struct InternedRun {
    size_t len = 0;
    uint32_t font = 0;
    friend bool operator==(const InternedRun&, const InternedRun&) = default;
};

struct LineKey {
    std::string text;
    float font_size = 0;
    std::vector<InternedRun> runs;
    std::optional<float> wrap_width;
    friend bool operator==(const LineKey&, const LineKey&) = default;
};

struct LineKeyHash {
    size_t operator()(const LineKey& key) const {
        size_t hash = std::hash<std::string_view>{}(key.text);
        const auto mix = [&hash](uint64_t value) {
            hash ^=
                std::hash<uint64_t>{}(value) + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
        };
        mix(std::bit_cast<uint32_t>(key.font_size));
        for (const auto& run : key.runs) {
            mix(run.len);
            mix(run.font);
        }
        mix(key.wrap_width ? std::bit_cast<uint32_t>(*key.wrap_width) : ~0ull);
        return hash;
    }
};

struct CachedParagraph {
    std::shared_ptr<const WrappedLayout> layout;
    // The pieces a long paragraph was shaped from, kept while it is, so that an edit of it
    // reshapes one piece, and how it was broken into lines, so that the edit breaks the lines
    // around it only.
    std::vector<std::pair<LineKey, std::shared_ptr<const WrappedLayout>>> pieces;
    BrokenLines broken;
    // When it was last asked for, counted in asks.
    uint64_t asked = 0;
};

using LineCache = std::unordered_map<LineKey, CachedParagraph, LineKeyHash>;
using KeptParagraphs = std::vector<std::pair<LineKey, CachedParagraph>>;

bool covers(std::string_view text, std::span<const TextRun> runs) {
    size_t total = 0;
    for (const auto& run : runs)
        total += run.len;
    return total == text.size();
}

bool valid_font_size(float font_size) {
    return std::isfinite(font_size) && font_size > 0;
}

DecorationRun decoration_of(const TextRun& run, size_t len) {
    return {len, run.color, run.background, run.underline, run.strikethrough};
}

}  // namespace

struct TextSystem::Caches {
    // Interned fonts never move, so that platform runs can point at them.
    std::deque<Font> fonts;
    std::unordered_map<std::string, std::vector<uint32_t>> fonts_by_family;
    std::unordered_map<uint32_t, std::expected<FontId, TextError>> resolved;
    std::unordered_map<uint32_t, std::optional<FontMetrics>> metrics;
    LineCache lines;
    LineCache previous_lines;
    KeptParagraphs kept_wrapped;
    uint64_t asks = 0;

    uint32_t intern(const Font& font) {
        auto& same_family = fonts_by_family[font.family];
        for (const uint32_t index : same_family) {
            if (fonts[index] == font) return index;
        }
        fonts.push_back(font);
        same_family.push_back(static_cast<uint32_t>(fonts.size() - 1));
        return same_family.back();
    }
};

TextSystem::TextSystem(PlatformTextSystem& platform)
    : platform_(platform), caches_(std::make_unique<Caches>()) {}

TextSystem::~TextSystem() = default;

std::expected<void, TextError> TextSystem::add_fonts(
    std::span<const std::span<const uint8_t>> fonts) {
    std::lock_guard lock(mutex_);
    for (const auto& bytes : fonts) {
        if (auto added = platform_.add_font(bytes); !added) return std::unexpected(added.error());
    }
    // A family that was missing may resolve differently now.
    caches_->resolved.clear();
    return {};
}

std::expected<FontId, TextError> TextSystem::resolve_font(const Font& font) {
    std::lock_guard lock(mutex_);
    const uint32_t index = caches_->intern(font);
    auto found = caches_->resolved.find(index);
    if (found == caches_->resolved.end()) {
        found = caches_->resolved.emplace(index, platform_.font_id(font)).first;
    }
    return found->second;
}

bool TextSystem::has_family(std::string_view family) {
    std::lock_guard lock(mutex_);
    return platform_.has_family(family);
}

std::vector<std::string> TextSystem::all_family_names() {
    std::lock_guard lock(mutex_);
    return platform_.all_family_names();
}

std::optional<std::string> TextSystem::family_name(FontId font) {
    std::lock_guard lock(mutex_);
    return platform_.family_name(font);
}

std::optional<float> TextSystem::ascent(FontId font, float font_size) {
    std::lock_guard lock(mutex_);
    auto [found, added] = caches_->metrics.try_emplace(font.value);
    if (added) found->second = platform_.metrics(font);
    if (!found->second) return std::nullopt;
    return found->second->ascent * font_size;
}

std::optional<float> TextSystem::descent(FontId font, float font_size) {
    std::lock_guard lock(mutex_);
    auto [found, added] = caches_->metrics.try_emplace(font.value);
    if (added) found->second = platform_.metrics(font);
    if (!found->second) return std::nullopt;
    return found->second->descent * font_size;
}

std::optional<float> TextSystem::advance(FontId font, char32_t character, float font_size) {
    if (!valid_font_size(font_size)) return std::nullopt;
    std::lock_guard lock(mutex_);
    return platform_.advance(font, character, font_size);
}

namespace {

// Shapes one paragraph through the cache; `runs` cover it exactly (an empty paragraph may keep
// one empty run, so that it still has its font's height).
// Where each visual line's text ends without the spaces and tabs it ends with.
std::vector<size_t> visible_ends(std::string_view text, const std::vector<size_t>& wrap_offsets) {
    std::vector<size_t> ends;
    ends.reserve(wrap_offsets.size() + 1);
    size_t start = 0;
    for (size_t line = 0; line <= wrap_offsets.size(); ++line) {
        size_t end = line < wrap_offsets.size() ? wrap_offsets[line] : text.size();
        const size_t next_start = end;
        while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t'))
            --end;
        ends.push_back(end);
        start = next_start;
    }
    return ends;
}

struct ParagraphCaches {
    PlatformTextSystem& platform;
    LineCache& lines;
    LineCache& previous_lines;
    KeptParagraphs& kept_wrapped;
    const std::deque<Font>& fonts;
    uint64_t& asks;
};

std::shared_ptr<const WrappedLayout> shape_paragraph(const ParagraphCaches& caches, LineKey key);

// The runs of the bytes from `start` to `end` of the text `runs` cover.
std::vector<InternedRun> runs_between(const std::vector<InternedRun>& runs, size_t start,
                                      size_t end) {
    std::vector<InternedRun> slice;
    size_t at = 0;
    for (const InternedRun& run : runs) {
        const size_t from = std::max(at, start);
        const size_t to = std::min(at + run.len, end);
        if (from < to) slice.push_back({to - from, run.font});
        at += run.len;
    }
    return slice;
}

using Pieces = std::vector<std::pair<LineKey, std::shared_ptr<const WrappedLayout>>>;

// How many pieces `a` and `b` share from their starts, or with `from_end` from their ends.
size_t shared_pieces(const Pieces& a, const Pieces& b, bool from_end) {
    const size_t most = std::min(a.size(), b.size());
    size_t n = 0;
    while (n < most && (from_end ? a[a.size() - 1 - n].first == b[b.size() - 1 - n].first
                                 : a[n].first == b[n].first)) {
        ++n;
    }
    return n;
}

// The bytes the pieces from `first` to before `end` hold.
size_t bytes_of(const Pieces& pieces, size_t first, size_t end) {
    size_t bytes = 0;
    for (size_t i = first; i < end; ++i)
        bytes += pieces[i].first.text.size();
    return bytes;
}

// A cached long paragraph at the same size that shares pieces with one being shaped: an
// edited or rewrapped version of it, whose pieces it may take.
struct EarlierParagraph {
    const LineKey* key = nullptr;
    const CachedParagraph* paragraph = nullptr;
    // How many pieces they share from their starts, and after those from their ends.
    size_t leading = 0;
    size_t trailing = 0;
};

// Every paragraph the caches hold, this frame's, the last frame's and those kept longer.
template <class Visit>
void for_each_cached(const ParagraphCaches& caches, Visit&& visit) {
    for (const LineCache* cache : {&caches.lines, &caches.previous_lines}) {
        for (const auto& [key, paragraph] : *cache)
            visit(key, paragraph);
    }
    for (const auto& [key, paragraph] : caches.kept_wrapped)
        visit(key, paragraph);
}

// The cached long paragraph sharing the most pieces with `pieces`, of the paragraph `key`; of
// two sharing as many, one broken at the same width.
EarlierParagraph earlier_paragraph(const ParagraphCaches& caches, const LineKey& key,
                                   const Pieces& pieces) {
    EarlierParagraph best;
    size_t best_score = 0;
    const auto consider = [&](const LineKey& other_key, const CachedParagraph& other) {
        if (other.pieces.empty() || other_key.font_size != key.font_size) return;
        const size_t leading = shared_pieces(pieces, other.pieces, false);
        const size_t trailing = std::min(shared_pieces(pieces, other.pieces, true),
                                         std::min(pieces.size(), other.pieces.size()) - leading);
        const size_t score =
            2 * (leading + trailing) + (other_key.wrap_width == key.wrap_width ? 1 : 0);
        if (leading + trailing > 0 && score > best_score) {
            best = {&other_key, &other, leading, trailing};
            best_score = score;
        }
    };
    for_each_cached(caches, consider);
    return best;
}

// What the paragraph `key`, shaped from `pieces`, keeps of the lines of `earlier` when that was
// broken at the same width.
EarlierLines earlier_lines(const LineKey& key, const Pieces& pieces,
                           const EarlierParagraph& earlier) {
    if (earlier.paragraph == nullptr || earlier.key->wrap_width != key.wrap_width) return {};
    const size_t n = pieces.size();
    return {&earlier.paragraph->broken, bytes_of(pieces, 0, earlier.leading),
            key.text.size() - bytes_of(pieces, n - earlier.trailing, n),
            static_cast<std::ptrdiff_t>(key.text.size()) -
                static_cast<std::ptrdiff_t>(earlier.paragraph->layout->line.len)};
}

// A long paragraph is shaped piece by piece, so that an edit reshapes one piece: the pieces an
// earlier version shares are taken from it, the others looked up or shaped on their own; their
// lines are joined and broken into visual lines here.
CachedParagraph shape_in_pieces(const ParagraphCaches& caches, const LineKey& key,
                                const std::vector<size_t>& ends) {
    CachedParagraph cached;
    cached.pieces.reserve(ends.size());
    size_t start = 0;
    for (const size_t end : ends) {
        cached.pieces.emplace_back(LineKey{key.text.substr(start, end - start), key.font_size,
                                           runs_between(key.runs, start, end), std::nullopt},
                                   nullptr);
        start = end;
    }
    const EarlierParagraph earlier = earlier_paragraph(caches, key, cached.pieces);
    const size_t n = cached.pieces.size();
    std::vector<std::shared_ptr<const LineLayout>> lines;
    lines.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        auto& [piece, layout] = cached.pieces[i];
        if (i < earlier.leading) {
            layout = earlier.paragraph->pieces[i].second;
        } else if (i >= n - earlier.trailing) {
            layout = earlier.paragraph->pieces[earlier.paragraph->pieces.size() - (n - i)].second;
        } else {
            layout = shape_paragraph(caches, piece);
        }
        lines.emplace_back(layout, &layout->line);
    }
    auto paragraph = std::make_shared<WrappedLayout>();
    paragraph->line = join_pieces(lines);
    paragraph->line.font_size = key.font_size;
    if (key.wrap_width) {
        cached.broken = break_lines(paragraph->line, key.text, *key.wrap_width,
                                    earlier_lines(key, cached.pieces, earlier));
        paragraph->wrap_offsets = cached.broken.wraps;
    }
    paragraph->visible_ends = visible_ends(key.text, paragraph->wrap_offsets);
    cached.layout = std::move(paragraph);
    return cached;
}

// How many bytes from their starts `a` and `b` share, in their text and in the fonts of it.
size_t same_from_start(const LineKey& a, const LineKey& b) {
    const auto text = std::ranges::mismatch(a.text, b.text);
    size_t same = static_cast<size_t>(text.in1 - a.text.begin());
    size_t at = 0;
    for (size_t i = 0; i < a.runs.size() && i < b.runs.size() && at < same; ++i) {
        if (a.runs[i].font != b.runs[i].font) return std::min(same, at);
        if (a.runs[i].len != b.runs[i].len) {
            return std::min(same, at + std::min(a.runs[i].len, b.runs[i].len));
        }
        at += a.runs[i].len;
    }
    return same;
}

// A paragraph cached whole at the width and size of `key` that shares the most bytes with it
// from their starts: a version the edit went into.
struct EarlierVersion {
    const LineKey* key = nullptr;
    const WrappedLayout* layout = nullptr;
    size_t same = 0;
};

EarlierVersion earlier_version(const ParagraphCaches& caches, const LineKey& key) {
    EarlierVersion best;
    const auto consider = [&](const LineKey& other_key, const CachedParagraph& other) {
        if (other_key.wrap_width != key.wrap_width || other_key.font_size != key.font_size ||
            !other.pieces.empty() || !other.layout->line.pieces.empty()) {
            return;
        }
        const size_t same = same_from_start(key, other_key);
        if (same > best.same) best = {&other_key, other.layout.get(), same};
    };
    for_each_cached(caches, consider);
    return best;
}

std::vector<FontRun> font_runs_of(const ParagraphCaches& caches, std::span<const InternedRun> runs) {
    std::vector<FontRun> font_runs;
    font_runs.reserve(runs.size());
    for (const auto& run : runs)
        font_runs.push_back({run.len, &caches.fonts[run.font]});
    return font_runs;
}

// An edited paragraph laid out again from the visual line its change falls in, when a version
// before the edit is cached; none when the lines above cannot be kept as they are.
std::optional<ParagraphLayout> relaid_paragraph(const ParagraphCaches& caches, const LineKey& key) {
    if (!key.wrap_width || !shapes_piecewise(key.text)) return std::nullopt;
    const EarlierVersion earlier = earlier_version(caches, key);
    if (earlier.key == nullptr || !shapes_piecewise(earlier.key->text)) return std::nullopt;
    const LaidOutParagraph was{earlier.key->text, earlier.layout->line, earlier.layout->wrap_offsets};
    const auto start = relayout_start(was, key.text, earlier.same, *key.wrap_width);
    if (!start) return std::nullopt;
    const std::vector<FontRun> runs =
        font_runs_of(caches, runs_between(key.runs, *start, key.text.size()));
    const ParagraphLayout tail = caches.platform.layout_paragraph(
        std::string_view(key.text).substr(*start), key.font_size, runs, key.wrap_width);
    return join_relayout(was, *start, tail, key.text, *key.wrap_width);
}

std::shared_ptr<const WrappedLayout> shape_paragraph(const ParagraphCaches& caches, LineKey key) {
    if (auto found = caches.lines.find(key); found != caches.lines.end()) {
        found->second.asked = ++caches.asks;
        return found->second.layout;
    }
    if (auto kept = caches.previous_lines.find(key); kept != caches.previous_lines.end()) {
        CachedParagraph paragraph = std::move(kept->second);
        caches.previous_lines.erase(kept);
        paragraph.asked = ++caches.asks;
        auto layout = paragraph.layout;
        caches.lines.emplace(std::move(key), std::move(paragraph));
        return layout;
    }
    // Only paragraphs broken at a width are kept long, and no piece is: looking for a piece
    // leaves them where they are.
    const auto kept_wrapped = key.wrap_width ? std::ranges::find(caches.kept_wrapped, key,
                                                              &KeptParagraphs::value_type::first)
                                          : caches.kept_wrapped.end();
    if (kept_wrapped != caches.kept_wrapped.end()) {
        CachedParagraph paragraph = std::move(kept_wrapped->second);
        caches.kept_wrapped.erase(kept_wrapped);
        paragraph.asked = ++caches.asks;
        auto layout = paragraph.layout;
        caches.lines.emplace(std::move(key), std::move(paragraph));
        return layout;
    }
    const std::string_view text = key.text;
    std::vector<size_t> ends;
    if (text.size() >= kPiecewiseParagraph && shapes_piecewise(text)) ends = piece_ends(text);
    CachedParagraph cached;
    if (ends.size() > 1) {
        cached = shape_in_pieces(caches, key, ends);
    } else {
        std::optional<ParagraphLayout> relaid = relaid_paragraph(caches, key);
        ParagraphLayout laid_out =
            relaid ? std::move(*relaid)
                   : caches.platform.layout_paragraph(text, key.font_size,
                                                      font_runs_of(caches, key.runs), key.wrap_width);
        auto paragraph = std::make_shared<WrappedLayout>();
        paragraph->line = std::move(laid_out.line);
        paragraph->wrap_offsets = std::move(laid_out.wrap_offsets);
        paragraph->visible_ends = visible_ends(text, paragraph->wrap_offsets);
        cached.layout = std::move(paragraph);
    }
    auto shared = cached.layout;
    cached.asked = ++caches.asks;
    caches.lines.emplace(std::move(key), std::move(cached));
    return shared;
}

// Paragraphs broken at a width are kept a while after the cache lets them go, the most recently
// asked for first: the frames between two keys (a caret blinking) need not ask for the paragraph
// typed in, and laying it out afresh would cost every piece of a long one, and every line of a
// shorter one.
constexpr size_t kKeptLongParagraphs = 4;
constexpr size_t kKeptWholeParagraphs = 2;

void keep_wrapped_paragraphs(LineCache& leaving, KeptParagraphs& kept) {
    for (auto each = leaving.begin(); each != leaving.end();) {
        if (!each->first.wrap_width) {
            ++each;
            continue;
        }
        auto node = leaving.extract(each++);
        kept.emplace_back(std::move(node.key()), std::move(node.mapped()));
    }
    std::ranges::sort(kept, std::greater{}, [](const auto& each) { return each.second.asked; });
    size_t long_ones = 0;
    size_t whole_ones = 0;
    std::erase_if(kept, [&](const auto& each) {
        return each.second.pieces.empty() ? ++whole_ones > kKeptWholeParagraphs
                                          : ++long_ones > kKeptLongParagraphs;
    });
}

}  // namespace

std::expected<ShapedLine, TextError> TextSystem::shape_line(std::string_view text, float font_size,
                                                            std::span<const TextRun> runs) {
    if (!covers(text, runs)) return std::unexpected(TextError::runs_do_not_cover_text);
    if (!valid_font_size(font_size)) return std::unexpected(TextError::bad_font_size);
    std::lock_guard lock(mutex_);
    std::vector<InternedRun> interned;
    std::vector<DecorationRun> decorations;
    for (const auto& run : runs) {
        if (run.len == 0) continue;
        interned.push_back({run.len, caches_->intern(run.font)});
        decorations.push_back(decoration_of(run, run.len));
    }
    if (interned.empty() && !runs.empty()) {
        interned.push_back({0, caches_->intern(runs.front().font)});
        decorations.push_back(decoration_of(runs.front(), 0));
    }
    auto paragraph =
        shape_paragraph({platform_, caches_->lines, caches_->previous_lines, caches_->kept_wrapped,
                         caches_->fonts, caches_->asks},
                        LineKey{std::string(text), font_size, std::move(interned), std::nullopt});
    // The line shares its owner with the cached paragraph.
    return ShapedLine(std::shared_ptr<const LineLayout>(paragraph, &paragraph->line),
                      std::move(decorations));
}

std::expected<std::vector<WrappedLine>, TextError> TextSystem::shape_text(
    std::string_view text, float font_size, std::span<const TextRun> runs,
    std::optional<float> wrap_width) {
    if (!covers(text, runs)) return std::unexpected(TextError::runs_do_not_cover_text);
    if (!valid_font_size(font_size)) return std::unexpected(TextError::bad_font_size);
    if (wrap_width && !(*wrap_width >= 0)) wrap_width = 0;
    std::lock_guard lock(mutex_);

    std::vector<WrappedLine> result;
    // The first run that ends after the paragraph's start (or the last run), and its start.
    size_t first_run = 0;
    size_t first_run_start = 0;
    size_t paragraph_start = 0;
    while (true) {
        const size_t newline = text.find('\n', paragraph_start);
        const size_t paragraph_end = newline == std::string_view::npos ? text.size() : newline;
        while (first_run + 1 < runs.size() &&
               first_run_start + runs[first_run].len <= paragraph_start) {
            first_run_start += runs[first_run++].len;
        }

        std::vector<InternedRun> interned;
        std::vector<DecorationRun> decorations;
        for (size_t i = first_run, start = first_run_start;
             i < runs.size() && start < paragraph_end; start += runs[i++].len) {
            const size_t from = std::max(start, paragraph_start);
            const size_t to = std::min(start + runs[i].len, paragraph_end);
            if (from >= to) continue;
            interned.push_back({to - from, caches_->intern(runs[i].font)});
            decorations.push_back(decoration_of(runs[i], to - from));
        }
        // An empty paragraph still takes the font of the run it sits in, for its height.
        if (interned.empty() && first_run < runs.size()) {
            interned.push_back({0, caches_->intern(runs[first_run].font)});
            decorations.push_back(decoration_of(runs[first_run], 0));
        }

        auto paragraph = shape_paragraph(
            {platform_, caches_->lines, caches_->previous_lines, caches_->kept_wrapped, caches_->fonts,
             caches_->asks},
            LineKey{std::string(text.substr(paragraph_start, paragraph_end - paragraph_start)),
                    font_size, std::move(interned), wrap_width});
        result.emplace_back(std::move(paragraph), wrap_width, std::move(decorations));
        if (newline == std::string_view::npos) break;
        paragraph_start = newline + 1;
    }
    return result;
}

void TextSystem::finish_frame() {
    std::lock_guard lock(mutex_);
    LineCache leaving = std::move(caches_->previous_lines);
    caches_->previous_lines = std::move(caches_->lines);
    caches_->lines.clear();
    keep_wrapped_paragraphs(leaving, caches_->kept_wrapped);
}

}  // namespace ui
