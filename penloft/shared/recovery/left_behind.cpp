#include "penloft/shared/recovery/left_behind.h"

#include <algorithm>
#include <cstdio>
#include <expected>
#include <string>
#include <system_error>

#include "penloft/core/model/clock.h"
#include "penloft/core/storage/recovery_journal.h"
#include "penloft/core/storage/save.h"

namespace penloft::shared::recovery {

namespace fs = std::filesystem;
namespace storage = core::storage;

namespace left_behind_detail {

// One journal read back: its engine document rebuilt, and what it says of the document.
struct Rebuilt {
    storage::JournalOrigin origin;
    core::Peer peer;
    std::optional<core::History> history;
    // Journals of windows on one document share it: the file, else the document's top node.
    std::string key;
    std::vector<storage::JournalFile> journals;
};

void say(const fs::path& path, std::string_view why) {
    std::fprintf(stderr, "penloft: the recovery file %s is left as it is, as %.*s\n", path.c_str(),
                 static_cast<int>(why.size()), why.data());
}

// The engine document as the journal's file holds it, when the journal builds on one.
std::expected<std::optional<core::Peer>, std::string_view> base_of(
    const storage::JournalOrigin& origin) {
    if (origin.base.empty()) return std::nullopt;
    if (!origin.path) return std::unexpected("it names no file for the history it builds on");
    auto file = document::OpenDocument::open(*origin.path);
    if (!file || !file->engine_bytes())
        return std::unexpected("its document's file no longer holds the history it builds on");
    auto peer = core::Peer::open(*file->engine_bytes(), core::clock::new_peer_id());
    if (!peer || !peer->version_vector().at_or_above(origin.base))
        return std::unexpected("its document's file no longer holds the history it builds on");
    return std::optional<core::Peer>(std::move(*peer));
}

// None, the journal discarded, when it holds no change; an error when it cannot be read back.
std::expected<std::optional<Rebuilt>, std::string_view> rebuild(storage::JournalFile journal) {
    auto bytes = journal.read();
    if (!bytes) return std::unexpected("it cannot be read");
    auto read = storage::read_journal(*bytes);
    if (!read) return std::unexpected(storage::message(read.error()));
    if (!read->origin) return std::unexpected("it does not say which document it keeps");
    if (read->updates.empty()) {
        journal.discard();
        return std::nullopt;
    }
    auto base = base_of(*read->origin);
    if (!base) return std::unexpected(base.error());
    std::optional<core::Peer> peer = std::move(*base);
    for (const vorn::Bytes& updates : read->updates) {
        if (!peer) {
            auto opened = core::Peer::open(updates, core::clock::new_peer_id());
            if (!opened) return std::unexpected("its first changes cannot be read");
            peer = std::move(*opened);
        } else if (!peer->import(updates)) {
            // A damaged record ends what can be brought back.
            break;
        }
    }
    auto document = peer->document();
    if (!document) return std::unexpected("the document it holds cannot be read");
    std::string key = read->origin->path ? "file " + *read->origin->path
                                         : "untitled " + document->root.id().to_string();
    std::vector<storage::JournalFile> journals;
    journals.push_back(std::move(journal));
    return Rebuilt{std::move(*read->origin), std::move(*peer), std::move(read->history),
                   std::move(key), std::move(journals)};
}

// Windows on one document each kept a journal: their changes and histories meet in the first.
void fold_into(Rebuilt& into, Rebuilt other) {
    if (auto snapshot = storage::export_snapshot(other.peer.doc())) (void)into.peer.import(*snapshot);
    if (other.history) {
        if (into.history) into.history->merge(*other.history);
        else into.history = std::move(other.history);
    }
    for (storage::JournalFile& journal : other.journals) into.journals.push_back(std::move(journal));
}

std::optional<LeftBehind> reopen(Rebuilt rebuilt) {
    auto snapshot = storage::export_snapshot(rebuilt.peer.doc());
    if (!snapshot) {
        say(rebuilt.journals.front().path(), "its document cannot be written out");
        return std::nullopt;
    }
    const storage::JournalOrigin& origin = rebuilt.origin;
    std::optional<document::OpenDocument> baseline;
    if (origin.path) {
        if (auto file = document::OpenDocument::open(*origin.path)) baseline = std::move(*file);
    }
    if (!baseline) baseline = document::OpenDocument::new_untitled(origin.untitled_number);
    // A journal begun after the file's last save may end before its first pause: the steps
    // the file holds are the document's all the same.
    if (const auto& saved = baseline->history()) {
        if (rebuilt.history) rebuilt.history->merge(*saved);
        else rebuilt.history = *saved;
    }
    auto optional_path = [](const std::optional<std::string>& text) {
        return text ? std::optional<fs::path>(*text) : std::nullopt;
    };
    document::RecoveredParts parts{optional_path(origin.path), optional_path(origin.import_source),
                                   origin.name, std::move(*snapshot), std::move(rebuilt.history)};
    return LeftBehind{document::OpenDocument::recovered(std::move(*baseline), std::move(parts)),
                      origin.base, std::move(rebuilt.journals)};
}

std::vector<fs::path> journal_paths(const fs::path& folder) {
    std::vector<fs::path> paths;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(storage::kJournalSuffix) && entry.is_regular_file(error))
            paths.push_back(entry.path());
    }
    // Named by ULIDs: oldest first.
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace left_behind_detail

using namespace left_behind_detail;

std::vector<LeftBehind> claim_left_behind(const fs::path& folder) {
    std::vector<Rebuilt> rebuilt;
    for (const fs::path& path : journal_paths(folder)) {
        auto claimed = storage::JournalFile::claim(path);
        // Held by a running program, or gone meanwhile.
        if (!claimed || !*claimed) continue;
        auto read = rebuild(std::move(**claimed));
        if (!read) {
            say(path, read.error());
            continue;
        }
        if (!*read) continue;
        auto same = std::find_if(rebuilt.begin(), rebuilt.end(),
                                 [&](const Rebuilt& held) { return held.key == (*read)->key; });
        if (same != rebuilt.end()) {
            fold_into(*same, std::move(**read));
        } else {
            rebuilt.push_back(std::move(**read));
        }
    }
    std::vector<LeftBehind> documents;
    for (Rebuilt& each : rebuilt) {
        if (auto document = reopen(std::move(each))) documents.push_back(std::move(*document));
    }
    return documents;
}

}  // namespace penloft::shared::recovery
