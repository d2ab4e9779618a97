/*
 * Holds the icon set as a table of SVG shapes and hands icons out by name or by asset path. A name
 * is first turned into its path, so both ways meet in one lookup, which scans the table and uses
 * the index found to pick the finished document from a parallel array. Those documents are built
 * together on first use and shared from then on. A path that is not in the table is reported on
 * stderr.
 */
#include "ui/kit/icons.h"

#include <array>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "ui/element/svg.h"

namespace ui {
namespace {

// `body` is only the shapes; `make_source` puts the root element round them. The views point at
// string literals, which live as long as the program.
struct IconEntry {
    IconName name;
    std::string_view path;
    std::string_view body;
};

// Drawn on a 24-unit grid with round 2-unit strokes, so that they read at 16 px.
// The headings share an H on the left and put their level on the right.
#define PENLOFT_HEADING_H "<path d=\"M4 6v12M12 6v12M4 12h8\"/>"
// The size is written out: an entry too many fails to compile, while one too few leaves a blank
// entry at the end, so change the number with the table. Lookups stop at the first match, so names
// and paths must each be unique, and the order here is the order of `all_icons`. Strokes of almost
// no length, such as `M12 8h.01`, show as dots because the round caps are painted at both ends.
constexpr std::array<IconEntry, 36> kIcons{{
    {IconName::Check, "icons/check.svg", R"(<path d="M5 12.5l4.5 4.5L19 7"/>)"},
    {IconName::Close, "icons/close.svg", R"(<path d="M6 6l12 12M18 6L6 18"/>)"},
    {IconName::X, "icons/x.svg", R"(<path d="M7 7l10 10M17 7L7 17"/>)"},
    {IconName::ChevronDown, "icons/chevron-down.svg", R"(<path d="M6 9l6 6 6-6"/>)"},
    {IconName::ChevronUp, "icons/chevron-up.svg", R"(<path d="M6 15l6-6 6 6"/>)"},
    {IconName::ChevronRight, "icons/chevron-right.svg", R"(<path d="M9 6l6 6-6 6"/>)"},
    {IconName::ChevronLeft, "icons/chevron-left.svg", R"(<path d="M15 6l-6 6 6 6"/>)"},
    {IconName::Plus, "icons/plus.svg", R"(<path d="M12 5v14M5 12h14"/>)"},
    {IconName::Minus, "icons/minus.svg", R"(<path d="M5 12h14"/>)"},
    {IconName::Menu, "icons/menu.svg", R"(<path d="M4 6h16M4 12h16M4 18h16"/>)"},
    {IconName::Search, "icons/search.svg",
     R"(<circle cx="11" cy="11" r="6"/><path d="M20 20l-4.5-4.5"/>)"},
    {IconName::Circle, "icons/circle.svg", R"(<circle cx="12" cy="12" r="8"/>)"},
    {IconName::CircleDot, "icons/circle-dot.svg",
     R"(<circle cx="12" cy="12" r="8"/><circle cx="12" cy="12" r="1.5"/>)"},
    {IconName::Clock, "icons/clock.svg",
     R"(<circle cx="12" cy="12" r="8.5"/><path d="M12 7.5V12l3 2"/>)"},
    {IconName::Folder, "icons/folder.svg",
     R"(<path d="M3.5 6.5a1.5 1.5 0 0 1 1.5-1.5h4l2 2.5h8a1.5 1.5 0 0 1 1.5 1.5v8.5a1.5 1.5 0 0 1-1.5 1.5H5a1.5 1.5 0 0 1-1.5-1.5z"/>)"},
    {IconName::Ellipsis, "icons/ellipsis.svg",
     R"(<circle cx="5.5" cy="12" r="1"/><circle cx="12" cy="12" r="1"/><circle cx="18.5" cy="12" r="1"/>)"},
    {IconName::TriangleAlert, "icons/triangle-alert.svg",
     R"(<path d="M10.3 4.2a2 2 0 0 1 3.4 0l7.4 12.8a2 2 0 0 1-1.7 3H4.6a2 2 0 0 1-1.7-3z"/><path d="M12 9.5v4M12 17h.01"/>)"},
    {IconName::Info, "icons/info.svg",
     R"(<circle cx="12" cy="12" r="8.5"/><path d="M12 11v5M12 8h.01"/>)"},
    {IconName::GitBranch, "icons/git-branch.svg",
     R"(<circle cx="6" cy="18" r="2"/><circle cx="6" cy="6" r="2"/><circle cx="18" cy="6" r="2"/><path d="M6 8v8M18 8a6 6 0 0 1-6 6H8.5"/>)"},
    {IconName::Heading, "icons/heading.svg", R"(<path d="M6 4v16M18 4v16M6 12h12"/>)"},
    {IconName::Heading1, "icons/heading-1.svg", PENLOFT_HEADING_H R"(<path d="M17 9.5l2.5-1.5v10"/>)"},
    {IconName::Heading2, "icons/heading-2.svg",
     PENLOFT_HEADING_H R"(<path d="M16 10a2.5 2.5 0 0 1 5 0c0 2.5-5 4.5-5 8h5"/>)"},
    {IconName::Heading3, "icons/heading-3.svg",
     PENLOFT_HEADING_H R"(<path d="M16 8h5l-3 3.5a3.2 3.2 0 1 1-2.5 5.5"/>)"},
    {IconName::Heading4, "icons/heading-4.svg", PENLOFT_HEADING_H R"(<path d="M20 18V8l-5 7h6"/>)"},
    {IconName::Heading5, "icons/heading-5.svg",
     PENLOFT_HEADING_H R"(<path d="M21 8h-5l-.5 4.5a3.2 3.2 0 1 1-.5 5"/>)"},
    {IconName::Heading6, "icons/heading-6.svg",
     PENLOFT_HEADING_H R"(<path d="M20.5 8.5c-3-1.5-5.5.5-5.5 5.5"/><circle cx="18" cy="15" r="3"/>)"},
    {IconName::List, "icons/list.svg",
     R"(<path d="M9 6h11M9 12h11M9 18h11M4.5 6h.01M4.5 12h.01M4.5 18h.01"/>)"},
    {IconName::ListOrdered, "icons/list-ordered.svg",
     R"(<path d="M11 6h9M11 12h9M11 18h9M4 5l1.5-1v5M3.5 14.5a1.5 1.5 0 1 1 2.6 1L3.5 19h3"/>)"},
    {IconName::ListTree, "icons/list-tree.svg",
     R"(<path d="M8 5h13"/><path d="M13 12h8"/><path d="M13 19h8"/><path d="M3 10a2 2 0 0 0 2 2h3"/><path d="M3 5v12a2 2 0 0 0 2 2h3"/>)"},
    {IconName::Locate, "icons/locate.svg",
     R"(<circle cx="12" cy="12" r="6.5"/><path d="M12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3"/>)"},
    {IconName::MessageSquare, "icons/message-square.svg",
     R"(<path d="M4 6a2 2 0 0 1 2-2h12a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2H9l-5 4z"/>)"},
    {IconName::Pilcrow, "icons/pilcrow.svg",
     R"(<path d="M13 4v16M17 4v16M19 4H9.5a4.5 4.5 0 0 0 0 9H13"/>)"},
    {IconName::Replace, "icons/replace.svg",
     R"(<path d="M14 4h5a1 1 0 0 1 1 1v4a1 1 0 0 1-1 1h-5a1 1 0 0 1-1-1V5a1 1 0 0 1 1-1z"/><path d="M4 9V7a3 3 0 0 1 3-3h2M6.5 11.5 4 9 1.5 11.5"/><rect x="4" y="14" width="7" height="6" rx="1"/><path d="M20 15v2a3 3 0 0 1-3 3h-2"/>)"},
    {IconName::ReplaceAll, "icons/replace-all.svg",
     R"(<rect x="13" y="3" width="7" height="5" rx="1"/><rect x="13" y="10" width="7" height="5" rx="1"/><path d="M4 9V7a3 3 0 0 1 3-3h2M6.5 11.5 4 9 1.5 11.5"/><rect x="4" y="16" width="7" height="5" rx="1"/><path d="M20 18v.5a2.5 2.5 0 0 1-2.5 2.5H15"/>)"},
    {IconName::Undo2, "icons/undo-2.svg",
     R"(<path d="M9 14L4 9l5-5"/><path d="M4 9h10.5a5.5 5.5 0 0 1 0 11H11"/>)"},
    {IconName::WholeWord, "icons/whole-word.svg",
     R"(<circle cx="7" cy="12" r="3"/><path d="M10 9v6M14 7v8"/><circle cx="17" cy="12" r="3"/><path d="M3 19h18"/>)"},
}};
#undef PENLOFT_HEADING_H

// Answers a complete document for one icon, as bytes that can be shared but not changed.
std::shared_ptr<const std::vector<uint8_t>> make_source(std::string_view body) {
    // The shapes inherit fill and stroke from this root, so the table need not repeat them. A
    // 2-unit stroke on the 24-unit grid comes out about 1.33 pixels wide at 16 pixels.
    std::string svg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" )"
        R"(stroke="black" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">)";
    svg += body;
    svg += "</svg>";
    return std::make_shared<const std::vector<uint8_t>>(svg.begin(), svg.end());
}

// Made once, so that frames hand the same bytes to the painter and its cache.
const std::array<std::shared_ptr<const std::vector<uint8_t>>, kIcons.size()>& sources() {
    // Initialising a local static is thread-safe: threads that arrive during the first call wait
    // until the array is complete.
    static const auto made = [] {
        std::array<std::shared_ptr<const std::vector<uint8_t>>, kIcons.size()> all;
        // Slot i belongs to entry i of the table; `icon_source` depends on this match.
        for (size_t i = 0; i < kIcons.size(); ++i)
            all[i] = make_source(kIcons[i].body);
        return all;
    }();
    return made;
}

}  // namespace

// Each unknown path once, from any thread.
void report_unknown(std::string_view path) {
    // Held until the function returns, so that the check and the insertion are one step and two
    // threads cannot both report the same path.
    static std::mutex reported_lock;
    static std::set<std::string, std::less<>> reported;
    const std::lock_guard lock(reported_lock);
    // `second` is false when the path was already in the set. The set keeps its own copy of each
    // path, as the caller's view may not outlive the call, and is never emptied.
    if (!reported.emplace(path).second) return;
    // The length is passed along because a `string_view` need not end in a null character.
    std::fprintf(stderr, "penloft: no icon \"%.*s\" in the icon set\n", static_cast<int>(path.size()),
                 path.data());
}

// Gathered from the table on the first call; the reference stays valid for the rest of the
// program.
const std::vector<IconName>& all_icons() {
    static const std::vector<IconName> all = [] {
        std::vector<IconName> names;
        for (const auto& entry : kIcons)
            names.push_back(entry.name);
        return names;
    }();
    return all;
}

// Answers an empty view for a name without an entry.
std::string_view asset_path(IconName name) {
    for (const auto& entry : kIcons) {
        if (entry.name == name) return entry.path;
    }
    return {};
}

// Matches the whole path, folder and extension included: "icons/check.svg" finds entry 0, but
// "check.svg" finds nothing and gives null. The caller shares ownership of the bytes, and repeated
// calls for one path answer the same object.
std::shared_ptr<const std::vector<uint8_t>> icon_source(std::string_view path) {
    for (size_t i = 0; i < kIcons.size(); ++i) {
        if (kIcons[i].path == path) return sources()[i];
    }
    return nullptr;
}

Svg icon(IconName name) {
    // A name missing from the table arrives here as an empty path, which matches no entry and is
    // reported like other unknown paths.
    return icon(asset_path(name));
}

// An unknown path still gives an element, with a null source and the usual 16-pixel size, so
// callers need not handle a failure.
Svg icon(std::string_view path) {
    auto source = icon_source(path);
    // Has to come before the next line, which moves the pointer away and leaves `source` null for
    // known icons too.
    if (!source) report_unknown(path);
    return svg().source(std::move(source)).size(Pixels{16});
}

}  // namespace ui
