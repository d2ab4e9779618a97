// A list delegate over plain strings, kept by a search when they contain its words' letters in
// order, ignoring ASCII case. Main thread only, as its List.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/kit/list.h"

namespace ui {

class StringListDelegate final : public ListDelegate {
public:
    explicit StringListDelegate(std::vector<std::string> items);

    size_t items_count() const override { return shown_.size(); }
    std::optional<size_t> selected_index() const override { return selected_; }
    void set_selected_index(std::optional<size_t> index) override { selected_ = index; }
    AnyElement render_item(size_t index, bool selected, Window& window, App& app) override;
    std::string accessible_name(size_t index) const override { return items_[shown_[index]]; }
    void perform_search(std::string_view query) override;

    // The index among all the items of the row at `row`.
    size_t item_index(size_t row) const { return shown_[row]; }
    // The row showing item `index`, if the search kept it.
    std::optional<size_t> row_of(size_t index) const;
    const std::vector<std::string>& items() const { return items_; }

private:
    std::vector<std::string> items_;
    std::vector<size_t> shown_;
    std::optional<size_t> selected_;
};

}  // namespace ui
