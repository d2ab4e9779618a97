#include "penloft/core/markdown/inline/write_line.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "penloft/core/import/clean_text.h"
#include "penloft/core/markdown/char_class.h"
#include "penloft/core/model/mark_runs.h"
#include "penloft/core/plain_text/chars.h"

namespace penloft::core::markdown::inline_ {

namespace {

using MarkSet = uint8_t;

constexpr MarkSet bit(Mark mark) {
    return static_cast<MarkSet>(1u << static_cast<unsigned>(mark));
}
constexpr MarkSet delimited = bit(Mark::Emphasis) | bit(Mark::Strong) | bit(Mark::Deleted);
constexpr std::array<Mark, 4> opening_order = {Mark::Emphasis, Mark::Strong, Mark::Underline,
                                               Mark::Deleted};

struct Spelling {
    std::string_view open;
    std::string_view close;
    std::string_view open_tag;
    std::string_view close_tag;
};

const Spelling& spelling(Mark mark) {
    static constexpr std::array<Spelling, 4> spellings = {{
        {"*", "*", "<em>", "</em>"},
        {"**", "**", "<strong>", "</strong>"},
        {"<u>", "</u>", "<u>", "</u>"},
        {"~~", "~~", "<del>", "</del>"},
    }};
    return spellings[static_cast<size_t>(mark)];
}

bool is_ascii_alnum(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool is_space_or_tab(char32_t c) {
    return c == ' ' || c == '\t';
}

// Whether the "&" at `at` starts what would read as a character reference.
bool starts_reference(std::u32string_view line, size_t at) {
    size_t i = at + 1;
    if (i < line.size() && line[i] == '#') {
        ++i;
        if (i < line.size() && (line[i] == 'x' || line[i] == 'X')) ++i;
        const size_t digits = i;
        while (i < line.size() && is_ascii_alnum(line[i]))
            ++i;
        return i > digits && i < line.size() && line[i] == ';';
    }
    if (i >= line.size() ||
        !((line[i] >= 'a' && line[i] <= 'z') || (line[i] >= 'A' && line[i] <= 'Z')))
        return false;
    while (i < line.size() && is_ascii_alnum(line[i]))
        ++i;
    return i < line.size() && line[i] == ';';
}

// The line is one or more `c` and then only spaces and tabs.
bool is_underline_of(std::u32string_view line, char32_t c) {
    size_t i = 0;
    while (i < line.size() && line[i] == c)
        ++i;
    return i > 0 &&
           std::all_of(line.begin() + static_cast<ptrdiff_t>(i), line.end(), is_space_or_tab);
}

// The characters that take a backslash so that the line reads as text and nothing else.
std::vector<bool> escapes(std::u32string_view line) {
    std::vector<bool> escaped(line.size());
    if (line.empty()) return escaped;
    const char32_t first = line[0];
    const bool alone_or_spaced = line.size() == 1 || is_space_or_tab(line[1]);
    if (first == '>') escaped[0] = true;
    if (first == '#') {
        size_t hashes = 0;
        while (hashes < line.size() && line[hashes] == '#')
            ++hashes;
        escaped[0] = hashes <= 6 && (hashes == line.size() || is_space_or_tab(line[hashes]));
    }
    if ((first == '*' || first == '+' || first == '-') &&
        (alone_or_spaced || is_thematic_break(line)))
        escaped[0] = true;
    if (first == '_' && is_thematic_break(line)) escaped[0] = true;
    if ((first == '-' || first == '=') && is_underline_of(line, first)) escaped[0] = true;

    size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9')
        ++digits;
    if (digits > 0 && digits < line.size() && (line[digits] == '.' || line[digits] == ')') &&
        (digits + 1 == line.size() || is_space_or_tab(line[digits + 1])))
        escaped[digits] = true;

    constexpr std::u32string_view always = U"*<[\\_`|~";
    for (size_t i = 0; i < line.size(); ++i) {
        if (always.find(line[i]) != std::u32string_view::npos) escaped[i] = true;
        if (line[i] == '&' && starts_reference(line, i)) escaped[i] = true;
    }
    return escaped;
}

// Characters that the parser takes literally as a written address (an autolink) whatever the
// marks and escapes around them, up to white space or "<". Where such an address could read
// back with a backslash or a mark delimiter inside it, escaping its ":" of "://" or its "." of
// "www." keeps the parser from seeing an address at all.
class Addresses {
public:
    Addresses(std::u32string_view line, const std::vector<MarkSet>& sets,
              std::vector<bool>& escaped, const std::vector<bool>& entity, bool break_follows)
        : line_(line),
          sets_(sets),
          escaped_(escaped),
          entity_(entity),
          break_follows_(break_follows) {}

    void guard() {
        for (size_t i = 0; i + 3 <= line_.size(); ++i) {
            if (line_.substr(i, 3) == U"://") {
                size_t start = i;
                while (start > 0 && is_ascii_letter(line_[start - 1]))
                    --start;
                if (start < i) guard(start, i);
            } else if (i + 4 <= line_.size() && line_.substr(i, 4) == U"www.") {
                guard(i, i + 3);
            }
        }
    }

private:
    static bool is_ascii_letter(char32_t c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    static bool is_ascii_alnum(char32_t c) { return is_ascii_letter(c) || (c >= '0' && c <= '9'); }
    static bool is_ascii_space(char32_t c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    // The address from `start`; `trigger` is the character whose escape hides it.
    void guard(size_t start, size_t trigger) {
        size_t end = start;
        while (end < line_.size() && !is_ascii_space(line_[end]) && line_[end] != '<')
            ++end;
        if (reads_as_itself(start, end)) {
            for (size_t i = start; i < end; ++i)
                escaped_[i] = false;
        } else {
            escaped_[trigger] = true;
        }
    }

    // Written bare, the characters read back as themselves linked or not: nothing in them
    // needs an escape, and no mark starts or ends inside them.
    bool reads_as_itself(size_t start, size_t end) const {
        if (end < line_.size() && (line_[end] == '<' || entity_[end])) return false;
        // The backslash of a line break would join the address.
        if (end == line_.size() && break_follows_) return false;
        constexpr std::u32string_view plain = U"-./:?=#%+";
        for (size_t i = start; i < end; ++i) {
            const char32_t c = line_[i];
            if (sets_[i] != sets_[start] || entity_[i]) return false;
            if (is_ascii_alnum(c) || plain.find(c) != std::u32string_view::npos) continue;
            // An underscore between letters or digits never opens or closes emphasis.
            if (c == '_' && i > start && i + 1 < end && is_ascii_alnum(line_[i - 1]) &&
                is_ascii_alnum(line_[i + 1]))
                continue;
            return false;
        }
        return true;
    }

    std::u32string_view line_;
    const std::vector<MarkSet>& sets_;
    std::vector<bool>& escaped_;
    const std::vector<bool>& entity_;
    bool break_follows_;
};

// Spaces and tabs at either end of a line, which the parser would drop or read as indentation,
// as character references.
std::vector<bool> entities(std::u32string_view line) {
    std::vector<bool> entity(line.size());
    if (line.empty()) return entity;
    entity.front() = is_space_or_tab(line.front());
    entity.back() = entity.back() || is_space_or_tab(line.back());
    return entity;
}

// Each character's marks, with emphasis, strong and deleted kept on a run of whitespace only
// where the characters on both sides of the run carry them.
std::vector<MarkSet> mark_sets(std::u32string_view line, std::span<const MarkRange> marks) {
    std::vector<MarkSet> sets(line.size());
    for (const MarkRange& range : marks)
        for (uint64_t i = range.start; i < std::min<uint64_t>(range.end, line.size()); ++i)
            sets[i] |= bit(range.mark);
    for (size_t start = 0; start < line.size();) {
        if (!is_whitespace(line[start])) {
            ++start;
            continue;
        }
        size_t end = start;
        while (end < line.size() && is_whitespace(line[end]))
            ++end;
        const MarkSet before = start > 0 ? sets[start - 1] : 0;
        const MarkSet after = end < line.size() ? sets[end] : 0;
        const MarkSet dropped = delimited & ~(before & after);
        for (size_t i = start; i < end; ++i)
            sets[i] &= static_cast<MarkSet>(~dropped);
        start = end;
    }
    return sets;
}

// CommonMark's left- and right-flanking of a delimiter run between two characters.
struct Flanking {
    Flanking(std::optional<char32_t> before, std::optional<char32_t> after, Reading reading) {
        const CharClass b = char_class(before, reading);
        const CharClass a = char_class(after, reading);
        left = a != CharClass::Whitespace && (a != CharClass::Punctuation || b != CharClass::Other);
        right = b != CharClass::Whitespace && (b != CharClass::Punctuation || a != CharClass::Other);
    }
    bool left = false;
    bool right = false;
};

struct Instance {
    Mark mark = Mark::Emphasis;
    bool html = false;
};

struct Event {
    enum Kind { Open, Close, Text } kind = Text;
    // An instance for Open and Close, the first character for Text.
    size_t index = 0;
    // For Text: after its last character.
    size_t end = 0;
};

// Characters [start, end) of the line.
struct Span {
    size_t start = 0;
    size_t end = 0;
};

class LineWriter {
public:
    LineWriter(std::u32string_view line, std::span<const MarkRange> marks, bool break_follows)
        : line_(line),
          escaped_(escapes(line)),
          entity_(entities(line)),
          sets_(mark_sets(line, marks)) {
        Addresses(line_, sets_, escaped_, entity_, break_follows).guard();
        for (size_t i = 0; i < line.size(); ++i)
            for (const Mark mark : all_marks) {
                std::vector<Span>& spans = spans_[static_cast<size_t>(mark)];
                if (!(sets_[i] & bit(mark))) continue;
                if (spans.empty() || spans.back().end != i)
                    spans.push_back({i, i + 1});
                else
                    ++spans.back().end;
            }
    }

    std::string write() {
        lay_events();
        while (switch_to_tags() || switch_closing_openers()) {
        }
        std::string out;
        for (const Event& event : events_) {
            if (event.kind == Event::Text) {
                for (size_t i = event.index; i < event.end; ++i) {
                    const char32_t c = line_[i];
                    if (import::is_dropped_control(c)) continue;
                    if (entity_[i]) {
                        out += c == '\t' ? "&#9;" : "&#32;";
                        continue;
                    }
                    if (escaped_[i]) out += '\\';
                    append_utf8(out, c);
                }
                continue;
            }
            const Instance& instance = instances_[event.index];
            const Spelling& spelled = spelling(instance.mark);
            if (event.kind == Event::Open)
                out += instance.html ? spelled.open_tag : spelled.open;
            else
                out += instance.html ? spelled.close_tag : spelled.close;
        }
        return out;
    }

private:
    void lay_events() {
        std::vector<size_t> stack;
        for (size_t p = 0; p <= line_.size(); ++p) {
            const MarkSet active = p < line_.size() ? sets_[p] : 0;
            MarkSet openable = active;
            if (p < line_.size() && is_whitespace(line_[p]))
                openable &= static_cast<MarkSet>(~delimited);

            size_t keep = 0;
            MarkSet held_below = 0;
            while (keep < stack.size() && active & bit(instances_[stack[keep]].mark))
                held_below |= bit(instances_[stack[keep++]].mark);
            // A tag never encloses delimiters: opening one closes every underline first.
            if (openable & delimited & ~held_below) {
                for (size_t i = 0; i < keep; ++i) {
                    if (instances_[stack[i]].mark == Mark::Underline) {
                        keep = i;
                        break;
                    }
                }
            }
            while (stack.size() > keep) {
                events_.push_back({Event::Close, stack.back(), 0});
                stack.pop_back();
            }

            MarkSet held = 0;
            for (const size_t instance : stack)
                held |= bit(instances_[instance].mark);
            std::vector<Mark> opening;
            for (const Mark mark : opening_order)
                if (openable & bit(mark) & ~held) opening.push_back(mark);
            std::stable_sort(opening.begin(), opening.end(), [&](Mark a, Mark b) {
                return mark_order(a, run(a, p), b, run(b, p));
            });
            for (const Mark mark : opening) {
                instances_.push_back({mark});
                stack.push_back(instances_.size() - 1);
                events_.push_back({Event::Open, instances_.size() - 1, 0});
            }
            if (p == line_.size()) continue;
            if (!events_.empty() && events_.back().kind == Event::Text && events_.back().end == p)
                ++events_.back().end;
            else
                events_.push_back({Event::Text, p, p + 1});
        }
    }

    // How many characters from `at` on carry the mark.
    uint64_t run(Mark mark, size_t at) const {
        const std::vector<Span>& spans = spans_[static_cast<size_t>(mark)];
        const auto after = std::upper_bound(spans.begin(), spans.end(), at,
                                            [](size_t p, const Span& span) { return p < span.start; });
        if (after == spans.begin() || std::prev(after)->end <= at) return 0;
        return std::prev(after)->end - at;
    }

    bool is_delimiter(const Event& event) const {
        if (event.kind == Event::Text) return false;
        const Instance& instance = instances_[event.index];
        return !instance.html && instance.mark != Mark::Underline;
    }

    static bool is_deleted_family(Mark mark) { return mark == Mark::Deleted; }

    // What the output holds next to a group, seen from the group.
    char32_t char_before(const Event& event) const {
        if (event.kind == Event::Text) return entity_[event.end - 1] ? U';' : line_[event.end - 1];
        const Instance& instance = instances_[event.index];
        if (instance.html || instance.mark == Mark::Underline) return '>';
        return instance.mark == Mark::Deleted ? '~' : '*';
    }
    char32_t char_after(const Event& event) const {
        if (event.kind == Event::Text) {
            if (entity_[event.index]) return U'&';
            return escaped_[event.index] ? U'\\' : line_[event.index];
        }
        const Instance& instance = instances_[event.index];
        if (instance.html || instance.mark == Mark::Underline) return '<';
        return instance.mark == Mark::Deleted ? '~' : '*';
    }

    // The GFM reader looks past "~" when it judges a "*" run: a "~~" beside one does not count.
    bool is_passed_over(size_t event, bool deleted_group) const {
        return !deleted_group && is_delimiter(events_[event]) &&
               instances_[events_[event].index].mark == Mark::Deleted;
    }
    std::optional<char32_t> before_group(size_t start, bool deleted_group) const {
        while (start > 0 && is_passed_over(start - 1, deleted_group))
            --start;
        if (start == 0) return std::nullopt;
        return char_before(events_[start - 1]);
    }
    std::optional<char32_t> after_group(size_t end, bool deleted_group) const {
        while (end < events_.size() && is_passed_over(end, deleted_group))
            ++end;
        if (end == events_.size()) return std::nullopt;
        return char_after(events_[end]);
    }

    // One pass over the delimiter groups; true when it switched any instance to tags.
    bool switch_to_tags() {
        std::vector<size_t> switching;
        for (size_t start = 0; start < events_.size();) {
            if (!is_delimiter(events_[start])) {
                ++start;
                continue;
            }
            const bool deleted = is_deleted_family(instances_[events_[start].index].mark);
            size_t end = start;
            bool opens = false;
            bool closes = false;
            while (end < events_.size() && is_delimiter(events_[end]) &&
                   is_deleted_family(instances_[events_[end].index].mark) == deleted) {
                (events_[end].kind == Event::Open ? opens : closes) = true;
                ++end;
            }
            const std::optional<char32_t> before = before_group(start, deleted);
            const std::optional<char32_t> after = after_group(end, deleted);
            bool switch_all = deleted && end - start >= 2;
            if (opens && closes) {
                for (size_t i = start; i < end; ++i)
                    if (events_[i].kind == Event::Open) switching.push_back(events_[i].index);
            } else {
                for (const Reading reading : both_readings) {
                    const Flanking flanking(before, after, reading);
                    switch_all = switch_all || !(opens ? flanking.left : flanking.right);
                }
            }
            if (switch_all)
                for (size_t i = start; i < end; ++i)
                    switching.push_back(events_[i].index);
            start = end;
        }
        for (const size_t instance : switching)
            instances_[instance].html = true;
        return !switching.empty();
    }

    // A run of "*" that both opens and closes (inside a word, or between punctuation) is read
    // as a closer first: where it is meant to open, it would close an opener still open before
    // it, unless CommonMark's rule of three keeps the two apart (the lengths of the two runs
    // add to a multiple of three and its own is none). Such a run is written as tags. True when
    // it switched any.
    bool switch_closing_openers() {
        struct Run {
            size_t length = 0;
            // Its instances not closed yet.
            size_t open = 0;
        };
        std::vector<Run> runs;
        std::vector<size_t> run_of(instances_.size());
        for (size_t start = 0; start < events_.size();) {
            if (!is_delimiter(events_[start]) ||
                is_deleted_family(instances_[events_[start].index].mark)) {
                ++start;
                continue;
            }
            size_t end = start;
            Run run;
            bool opens = false;
            while (end < events_.size() && is_delimiter(events_[end]) &&
                   !is_deleted_family(instances_[events_[end].index].mark)) {
                opens = opens || events_[end].kind == Event::Open;
                run.length += spelling(instances_[events_[end++].index].mark).open.size();
            }
            const std::optional<char32_t> before = before_group(start, false);
            const std::optional<char32_t> after = after_group(end, false);
            // Under either reading.
            bool can_open_and_close = false;
            for (const Reading reading : both_readings) {
                const Flanking flanking(before, after, reading);
                can_open_and_close = can_open_and_close || (flanking.left && flanking.right);
            }
            if (opens && can_open_and_close) {
                for (const Run& opener : runs) {
                    if (opener.open == 0) continue;
                    if (run.length % 3 == 0 || (opener.length + run.length) % 3 != 0) {
                        for (size_t i = start; i < end; ++i)
                            instances_[events_[i].index].html = true;
                        return true;
                    }
                }
            }
            for (size_t i = start; i < end; ++i) {
                const size_t instance = events_[i].index;
                if (events_[i].kind == Event::Open) {
                    run_of[instance] = runs.size();
                    ++run.open;
                } else {
                    --runs[run_of[instance]].open;
                }
            }
            runs.push_back(run);
            start = end;
        }
        return false;
    }

    std::u32string_view line_;
    std::vector<bool> escaped_;
    // Written as a character reference.
    std::vector<bool> entity_;
    std::vector<MarkSet> sets_;
    // Per mark, the runs of characters that carry it, in order.
    std::array<std::vector<Span>, 4> spans_;
    std::vector<Instance> instances_;
    std::vector<Event> events_;
};

}  // namespace

bool mark_order(Mark a, uint64_t a_run, Mark b, uint64_t b_run) {
    if (a == Mark::Underline || b == Mark::Underline)
        return a != Mark::Underline && b == Mark::Underline;
    if (a_run != b_run) return a_run > b_run;
    return opening_rank(a) < opening_rank(b);
}

std::string write_line(std::u32string_view line, std::span<const MarkRange> marks,
                       bool break_follows) {
    return LineWriter(line, marks, break_follows).write();
}

}  // namespace penloft::core::markdown::inline_
