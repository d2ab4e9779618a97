/*
 * Turns outline entries into export rows in one forward pass: headings, choice points and takes
 * give rows, while other entries merely leave a context for what lies under them. Contexts are
 * stored by entry index and found through a child's parent index, so parents must come before
 * their children. A choice point or take that is skipped leaves no context, so whatever hangs
 * under it is skipped as well.
 */
#include "penloft/shared/outline/export_rows.h"

#include <unordered_map>

#include "penloft/shared/export/shorten_words.h"

namespace penloft::shared::outline {

namespace {

constexpr size_t alternative_words = 4;
constexpr size_t take_words = 5;

// What an entry hands down to the choice points and takes under it.
struct Context {
    enum class Kind : uint8_t { Block, Choice, Take };
    Kind kind = Kind::Block;
    // An outermost choice point has 0, its takes 1, a choice point inside one of those takes 2.
    uint64_t depth = 0;
    // Nodes of the takes around this place, outermost first.
    std::vector<core::Ulid> enclosing;
    // The display text of the block that holds the outermost choice point.
    SharedText block_text;
};

// By entry index.
using Contexts = std::unordered_map<size_t, Context>;

const Context* parent_context(const Contexts& contexts, const OutlineEntry& entry) {
    const auto parent = entry.parent.get();
    if (!parent) return nullptr;
    const auto found = contexts.find(*parent);
    return found == contexts.end() ? nullptr : &found->second;
}

}  // namespace

std::vector<ExportRow> export_rows(std::span<const OutlineEntry> entries) {
    std::vector<ExportRow> rows;
    Contexts contexts;
    for (size_t index = 0; index < entries.size(); ++index) {
        const OutlineEntry& entry = entries[index];
        const Context* parent = parent_context(contexts, entry);
        if (const auto* alternative = entry.kind.get<EntryKind::Alternative>()) {
            // A choice point needs a block or a take as its parent.
            if (!parent || parent->kind == Context::Kind::Choice) continue;
            Context context{Context::Kind::Choice, 0, {}, parent->block_text};
            if (parent->kind == Context::Kind::Take) {
                context.depth = parent->depth + 1;
                context.enclosing = parent->enclosing;
            }
            // The row copies the enclosing takes, so it must be built before the context is moved
            // into the map.
            rows.push_back(ExportRow::Alternative{
                entry.named, context.depth, context.enclosing, alternative->node, entry.id,
                entry.named
                    ? entry.text
                    : export_::shorten_words(context.block_text.view(), alternative_words)});
            contexts.insert_or_assign(index, std::move(context));
        } else if (const auto* take = entry.kind.get<EntryKind::Take>()) {
            if (!parent || parent->kind != Context::Kind::Choice) continue;
            // A labelled take shows its label as text, which leaves its own words in the detail.
            const SharedText& own_text = entry.named ? entry.detail : entry.text;
            rows.push_back(ExportRow::Take{parent->depth + 1, parent->enclosing, entry.node,
                                           take->alternative, entry.id,
                                           export_::shorten_words(own_text.view(), take_words)});
            Context context{Context::Kind::Take, parent->depth + 1, parent->enclosing,
                            parent->block_text};
            // Added after the row is made: the take's row lists just the takes around it, while
            // rows beneath it include it.
            context.enclosing.push_back(entry.node);
            contexts.insert_or_assign(index, std::move(context));
        } else {
            if (entry.kind.is<EntryKind::Heading>())
                rows.push_back(ExportRow::Heading{entry.id, display_text(entry)});
            // Only an entry with children can be anyone's parent.
            if (entry.children > 0)
                contexts.insert_or_assign(
                    index, Context{Context::Kind::Block, 0, {}, display_text(entry)});
        }
    }
    return rows;
}

}  // namespace penloft::shared::outline
