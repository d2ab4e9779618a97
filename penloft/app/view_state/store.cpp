/*
 * Keeps the window records in memory and mirrors them to a file. load reads the file once and
 * installs the store as an application global; get and save then reach it through the app. A save
 * changes the table first and writes the whole of it only when the entry changed and there is a
 * file.
 */
#include "penloft/app/view_state/store.h"

#include <cstdio>
#include <system_error>

#include "penloft/app/updates/small_files.h"
#include "ui/core/app.h"

namespace penloft::app::view_state {

Record Store::get(std::string_view key) const {
    auto found = entries_.find(key);
    return found == entries_.end() ? Record{} : found->second;
}

bool Store::put(std::string key, Record record) {
    auto found = entries_.find(key);
    // This comparison has to come before the insert, which moves the record away.
    if (found != entries_.end() && found->second == record) return false;
    entries_.insert_or_assign(std::move(key), std::move(record));
    return true;
}

void load(ui::App& app, const std::optional<std::filesystem::path>& data_folder) {
    if (!data_folder) return;
    const auto file = *data_folder / kFileName;
    Entries entries;
    if (auto text = updates::read_small_file(file)) {
        if (auto read = read_entries(*text)) {
            entries = std::move(*read);
        } else {
            const auto aside = *data_folder / "view-state.damaged.json";
            // The error code form does not throw; if the rename fails, start-up goes on with an
            // empty store and no message.
            std::error_code error;
            std::filesystem::rename(file, aside, error);
            if (!error) {
                std::fprintf(stderr, "penloft: %s was damaged, so it was set aside as %s\n",
                             file.c_str(), aside.c_str());
            }
        }
    }
    // Set even when nothing was read, since save does nothing without a store.
    app.set_global(Store(file, std::move(entries)));
}

Record get(std::string_view key, ui::App& app) {
    const Store* store = app.try_global<Store>();
    return store ? store->get(key) : Record{};
}

void save(std::string key, Record record, ui::App& app) {
    if (!app.has_global<Store>()) return;
    app.update_global<Store>([&](Store& store, ui::App&) {
        if (!store.put(std::move(key), std::move(record)) || !store.file()) return;
        // A failed write leaves the table updated in memory; the next save tries again.
        (void)updates::replace_small_file(*store.file(), write_entries(store.entries()));
    });
}

}  // namespace penloft::app::view_state
