// The view state store: per document, how the user left its window, so that the next window of
// that document opens the same way. An application global, loaded once at start-up from
// "view-state.json" in the data folder; without a data folder there is none all run, and
// getting gives empty records while saving does nothing. Main thread only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "penloft/app/view_state/file_text.h"

namespace ui {
class App;
}

namespace penloft::app::view_state {

class Store {
public:
    // A store without a file keeps its entries in memory only.
    Store(std::optional<std::filesystem::path> file, Entries entries)
        : file_(std::move(file)), entries_(std::move(entries)) {}

    // The key's record, or the empty record.
    Record get(std::string_view key) const;
    // Puts the record under the key; false, and nothing done, when the entry holds it already.
    bool put(std::string key, Record record);
    const std::optional<std::filesystem::path>& file() const { return file_; }
    const Entries& entries() const { return entries_; }

private:
    std::optional<std::filesystem::path> file_;
    Entries entries_;
};

inline constexpr std::string_view kFileName = "view-state.json";

// Start-up: reads "view-state.json" in `data_folder` and sets the global. A missing or
// unreadable file gives an empty store silently; a damaged one is renamed to
// "view-state.damaged.json" beside it (replacing an older one), with one line on standard error,
// so that the next save does not destroy what it held. Without a data folder, sets nothing.
void load(ui::App& app, const std::optional<std::filesystem::path>& data_folder);

// The key's record; the empty record without a store.
Record get(std::string_view key, ui::App& app);
// Stores the record and, when that changed the entry and the store has a file, writes the whole
// table to a sibling that is renamed over the file (failures are silent: the table in memory
// stays). Every call that finds a store tells the global's observers.
void save(std::string key, Record record, ui::App& app);

}  // namespace penloft::app::view_state
