#include "penloft/core/storage/restore.h"

#include "penloft/core/model/clock.h"
#include "penloft/core/storage/match.h"
#include "penloft/core/storage/read.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/doc_versions.h"

namespace penloft::core::storage {

namespace {

// In the order tried; none stands for the latest version.
std::vector<std::optional<vorn::Frontiers>> candidate_versions(const Loaded& loaded) {
    const std::optional<History>& history = loaded.history;
    std::vector<std::optional<vorn::Frontiers>> candidates;
    // Without its steps a file still says where it was saved.
    if (!history && loaded.saved_version) candidates.push_back(*loaded.saved_version);
    if (history) {
        if (const auto& detached = history->detached_version()) candidates.push_back(*detached);
        std::optional<vorn::Frontiers> current;
        if (const auto head = history->path_head(history->current_path())) {
            current = history->steps()[*head].version;
        } else if (const Path* path = history->find_path(history->current_path());
                   path && path->forked_from) {
            if (const Step* forked = history->find_step(*path->forked_from))
                current = forked->version;
        }
        if (current && (candidates.empty() || !(*candidates.front() == *current)))
            candidates.push_back(std::move(current));
        // Without its details the file no longer says where it stood: at one of its steps.
        if (loaded.damaged_part == DamagedPart::Details)
            for (auto step = history->steps().rbegin(); step != history->steps().rend(); ++step)
                candidates.push_back(step->version);
    }
    candidates.push_back(std::nullopt);
    return candidates;
}

Restored fall_back(Loaded loaded, Recovery recovery) {
    Restored restored{std::move(loaded), std::nullopt};
    restored.history.reset();
    restored.snapshot.reset();
    restored.recovery = recovery;
    return restored;
}

struct Accepted {
    Peer peer;
    Document document;
    NodePairs ids;
};

// The path of the step the document stands at becomes the current one, as the lost details
// would have said.
void follow_step_at(History& history, const vorn::Frontiers& version) {
    const auto at = history.step_at_version(version);
    if (!at) return;
    history = History::from_stored_parts(history.steps()[*at].path, history.detached_version(),
                                         history.steps(), history.paths());
}

}  // namespace

Restored restore(Loaded loaded) {
    if (!loaded.snapshot) return Restored{std::move(loaded), std::nullopt};

    std::optional<Accepted> accepted;
    for (const auto& version : candidate_versions(loaded)) {
        auto opened = Peer::open(*loaded.snapshot, clock::new_peer_id());
        if (!opened) return fall_back(std::move(loaded), Recovery::EngineHistoryUnreadable);
        Peer& peer = *opened;
        // A version that is the latest would be checked out only to be attached again below.
        if (version && !(*version == peer.doc().oplog_frontiers())) {
            if (!peer.doc().frontiers_to_vv(*version)) continue;
            if (!vorn::checkout_for_editing(peer.doc(), *version, clock::new_peer_id())) continue;
        }
        auto document = peer.document();
        if (!document) return fall_back(std::move(loaded), Recovery::EngineHistoryUnreadable);
        // Without its readable text the file's version is taken at its word.
        if (loaded.text_damage) {
            if (!check_configuration(*document)) continue;
            accepted.emplace(Accepted{std::move(peer), std::move(*document), {}});
            break;
        }
        auto pairs = match_documents(*document, loaded.file.document);
        if (!pairs) continue;
        // A binary file's readable text is written from this very engine document, ids and
        // all; a bundle's JSON names its nodes anew.
        if (loaded.source != Source::Bundle &&
            !std::all_of(pairs->begin(), pairs->end(),
                         [](const auto& pair) { return pair.first == pair.second; }))
            continue;
        if (loaded.source != Source::Bundle) pairs->clear();
        accepted.emplace(Accepted{std::move(peer), std::move(*document), std::move(*pairs)});
        break;
    }
    if (!accepted) return fall_back(std::move(loaded), Recovery::EngineHistoryNotOfText);

    const vorn::VornDoc& engine = accepted->peer.doc();
    if (const auto detached = vorn::detached_state_frontiers(engine);
        detached && *detached == engine.oplog_frontiers())
        vorn::checkout_to_latest(engine);
    if (loaded.history) {
        loaded.history->set_detached_version(vorn::detached_state_frontiers(engine));
        if (loaded.damaged_part == DamagedPart::Details)
            follow_step_at(*loaded.history, engine.state_frontiers());
    }
    for (const auto& [peer_node, file_node] : accepted->ids)
        if (!loaded.file.ids.knows(peer_node)) loaded.file.ids.carry(peer_node, file_node);
    loaded.file.document = std::move(accepted->document);
    return Restored{std::move(loaded), std::move(accepted->peer)};
}

}  // namespace penloft::core::storage
