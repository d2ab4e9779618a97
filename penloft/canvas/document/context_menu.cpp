/*
 * Builds the context menu in two stages: the view's state is gathered into facts and turned into a
 * plain list of items, then that list is poured into the kit's popup menu. The first stage needs
 * no window, so the choice and order of items depend on the facts alone. The view wraps its root
 * element with a builder that runs both stages at each opening.
 */
#include "penloft/canvas/document/context_menu.h"

#include <memory>
#include <utility>

#include "penloft/canvas/actions/actions.h"
#include "ui/core/app.h"
#include "ui/kit/context_menu.h"

namespace penloft::canvas::document {
namespace {

ContextMenuItem separator() {
    return {ContextMenuItem::Kind::Separator, {}, nullptr};
}

template <class A>
ContextMenuItem entry(std::string label, A action = {}) {
    return {ContextMenuItem::Kind::Entry, std::move(label),
            std::make_shared<const A>(std::move(action))};
}

ContextMenuItem disabled(std::string label) {
    return {ContextMenuItem::Kind::Disabled, std::move(label), nullptr};
}

}  // namespace

std::vector<ContextMenuItem> context_menu_items(const ContextMenuFacts& facts) {
    std::vector<ContextMenuItem> items;
    if (facts.misspelling) {
        for (const std::string& guess : facts.guesses) {
            // The action carries the word, its range and its column, so that the replacement does
            // not depend on where the caret is later and can check that the range still holds the
            // word.
            actions::ReplaceWord replace;
            replace.with = guess;
            replace.range = {facts.misspelling->range.start, facts.misspelling->range.end};
            replace.word = facts.misspelling->word;
            replace.column = facts.column;
            items.push_back(entry(guess, std::move(replace)));
        }
        if (facts.guesses.empty()) items.push_back(disabled("No Guesses Found"));
        items.push_back(entry<actions::LearnSpelling>("Learn Spelling"));
        items.push_back(entry<actions::IgnoreSpelling>("Ignore Spelling"));
        items.push_back(separator());
    }
    if (facts.selection) {
        items.push_back(entry<actions::Cut>("Cut"));
        items.push_back(entry<actions::Copy>("Copy"));
    }
    items.push_back(entry<actions::Paste>("Paste"));
    items.push_back(separator());
    // With a selection, a take can be made only of a passage, so the entry is greyed out without
    // one; with just an alternative at the caret it stays enabled.
    if (facts.selection || facts.alternative_at_caret) {
        if (facts.selection && !facts.passage) {
            items.push_back(disabled("Add Take"));
        } else {
            items.push_back(entry<actions::Fork>("Add Take"));
        }
        if (facts.alternative_at_caret) {
            items.push_back(entry<actions::CycleNext>("Next Take"));
            items.push_back(entry<actions::CyclePrevious>("Previous Take"));
            items.push_back(separator());
            items.push_back(entry<actions::Collapse>("Settle Take"));
            items.push_back(entry<actions::DeleteAlternative>("Delete Take"));
        }
    }
    // Each branch ends the list on an entry. With neither a selection nor an alternative, Select
    // All follows the separator after Paste; with an alternative alone, the take group already
    // closes the menu.
    if (facts.selection) {
        items.push_back(separator());
        items.push_back(entry<actions::AddComment>("Add Comment"));
    } else if (!facts.alternative_at_caret) {
        items.push_back(entry<actions::SelectAll>("Select All"));
    }
    return items;
}

namespace {

// The builder calls' results are dropped, so this relies on them changing `menu` in place. Only
// the Entry case may dereference the action, since the other kinds carry a null one.
void add_item(ui::PopupMenu& menu, const ContextMenuItem& item) {
    switch (item.kind) {
        case ContextMenuItem::Kind::Separator: std::move(menu).separator(); return;
        case ContextMenuItem::Kind::Entry: std::move(menu).entry(item.label, *item.action); return;
        case ContextMenuItem::Kind::Disabled: std::move(menu).disabled_entry(item.label); return;
    }
}

}  // namespace

ui::PopupMenu fill_context_menu(ui::PopupMenu menu, const std::vector<ContextMenuItem>& items,
                                const ui::FocusHandle& focus) {
    std::move(menu).action_context(focus);
    for (const ContextMenuItem& item : items) add_item(menu, item);
    return menu;
}

// The builder captures a weak handle, so the element tree does not keep the view alive; the
// upgraded handle holds it while the items are read.
ui::AnyElement DocumentView::wrap_in_context_menu(ui::AnyElement root,
                                                  ui::Context<DocumentView>& cx) const {
    // The menu of the view's state at each opening; an empty one once the view is gone.
    auto build = [view = cx.weak_entity(), focus = focus_handle_](ui::PopupMenu menu, ui::Window&,
                                                                  ui::App& app) {
        const auto entity = view.upgrade();
        if (!entity) return menu;
        return fill_context_menu(std::move(menu), entity->read(app).open_context_menu(), focus);
    };
    return ui::AnyElement(
        ui::ContextMenu(kCanvasElementId, std::move(root), std::move(build)).size_full());
}

std::vector<ContextMenuItem> DocumentView::open_context_menu() const {
    ContextMenuFacts facts;
    facts.selection = has_selection();
    facts.alternative_at_caret = alt_id_at_caret().has_value();
    facts.passage = has_word_at_caret();
    facts.misspelling = misspelling_at_caret();
    facts.column = column_;
    // Guesses are asked for only when there is a misspelled word. The checker can be called
    // without a test because set_checker puts a NoChecker in place of null.
    if (facts.misspelling) facts.guesses = checker_->guesses(facts.misspelling->word);
    return context_menu_items(facts);
}

}  // namespace penloft::canvas::document
