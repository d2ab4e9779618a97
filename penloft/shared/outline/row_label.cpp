/*
 * Joins an entry's text and detail into one string, then puts words for its kind in front. The
 * kind is a variant, and the visit has a branch per alternative, so a new kind needs a branch here
 * before this compiles.
 */
#include "penloft/shared/outline/row_label.h"

#include <fmt/format.h>

#include "vorn/common/overloaded.h"

namespace penloft::shared::outline {

std::string row_label(const OutlineEntry& entry) {
    std::string text = entry.text.empty() ? "empty" : entry.text.str();
    if (!entry.detail.empty()) {
        text += ": ";
        text += entry.detail.view();
    }
    // std::visit needs one return type from all branches, here std::string.
    return std::visit(vorn::Overloaded{
                          [&](const EntryKind::Heading& h) {
                              return fmt::format("Heading {}: {}", h.level, text);
                          },
                          [&](const EntryKind::Paragraph&) { return "Paragraph: " + text; },
                          [&](const EntryKind::List& l) {
                              // One item takes the singular: "Bulleted list, 1 item: Milk"; four
                              // give "4 items".
                              const std::string count =
                                  l.items == 1 ? "1 item" : fmt::format("{} items", l.items);
                              return fmt::format("{} list, {}: {}",
                                                 l.ordered ? "Numbered" : "Bulleted", count, text);
                          },
                          [&](const EntryKind::Item& i) {
                              return i.ordered ? fmt::format("Item {}: {}", i.number, text)
                                               : "Item: " + text;
                          },
                          [&](const EntryKind::Alternative&) {
                              return fmt::format("{} takes: {}", entry.children, text);
                          },
                          [&](const EntryKind::Take& t) {
                              return (t.in_use ? "Take in use: " : "Take: ") + text;
                          },
                      },
                      entry.kind.variant());
}

}  // namespace penloft::shared::outline
