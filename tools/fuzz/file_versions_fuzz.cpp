// Versions a document file names in its own fields, with any peer and counter, negative ones
// among them, written into files whose checks hold so that the fuzzer need not forge them: the
// detached version of "Head", one step's version in the "Step" chunk, and the "at" of a legacy
// bundle's history. The file opens as a window opens it, its history is viewed, each step's
// version code is read and each step is gone to; each answers or refuses, none stops the
// program. Input: a byte choosing the field and the step, then 5 bytes per ID: a peer choice
// and a little-endian 32-bit counter.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "penloft/core/format/file.h"
#include "penloft/core/format/json_file_writer.h"
#include "penloft/core/history/history_view.h"
#include "penloft/core/history/version_code.h"
#include "penloft/core/session/session.h"
#include "penloft/core/storage/read.h"
#include "penloft/core/storage/restore.h"
#include "penloft/core/storage/zip_writer.h"
#include "vorn/common/fatal.h"
#include "vorn/doc/export.h"

// Named, not anonymous: the suite replays the kept inputs with this file among others.
namespace file_versions_fuzz {

using namespace penloft::core;

// A text typed in two steps, saved with its history and its engine's snapshot, made once.
struct Saved {
    Document document;
    History history;
    vorn::Bytes snapshot;
    std::vector<vorn::PeerID> peers;
};

const Saved& saved() {
    static const Saved made = [] {
        const Ulid text_id{0, 2};
        Document doc{SeqNode{Ulid{0, 1}, {TextNode{text_id, Rope("one")}}}, {}, {}, {}, {}};
        Session session = Session::from_document(doc);
        History history = History::create();
        uint64_t end = 3;
        for (const std::string_view letters : {" two", " three"}) {
            session.commit(StepKind::Typing);
            if (!session.peer().insert_text(text_id, end, letters))
                vorn::fatal("typing into the sample failed");
            end += letters.size();
            session.refresh_projection();
            session.write_steps(history);
        }
        auto snapshot = vorn::export_(session.peer().doc(), vorn::ExportMode::snapshot());
        if (!snapshot) vorn::fatal("the sample's snapshot export failed");
        std::vector<vorn::PeerID> peers{7, ~vorn::PeerID{0}};
        for (const auto& [peer, counter] : session.peer().doc().oplog_vv())
            peers.push_back(peer);
        return Saved{session.document(), std::move(history), std::move(*snapshot),
                     std::move(peers)};
    }();
    return made;
}

std::string version_json(const vorn::Frontiers& version) {
    std::string out = "[";
    version.for_each([&](vorn::ID id) {
        if (out.size() > 1) out += ", ";
        out += R"({"peer": ")" + std::to_string(id.peer) + R"(", "counter": )" +
               std::to_string(id.counter) + "}";
    });
    return out + "]";
}

// A legacy bundle of the sample whose history stands detached at `at`.
vorn::Bytes bundle_at(const vorn::Frontiers& at) {
    const Saved& from = saved();
    const std::vector<Step>& steps = from.history.steps();
    std::string history = R"({"steps": [)";
    const char* const ids[] = {"01HQ5Z0000AAAAAAAAAAAAAAAA", "01HQ5Z0001AAAAAAAAAAAAAAAA"};
    for (size_t i = 0; i < 2 && i < steps.size(); ++i) {
        if (i > 0) history += ", ";
        history += std::string(R"({"id": ")") + ids[i] + R"(", "parent": )" +
                   (i == 0 ? std::string("null") : std::string("\"") + ids[i - 1] + "\"") +
                   R"(, "path": "01HQ5Z0000BBBBBBBBBBBBBBBB", "version": )" +
                   version_json(steps[i].version) +
                   R"(, "at": "2024-03-01T10:00:00Z", "kind": "typing"})";
    }
    history += R"(], "paths": [{"id": "01HQ5Z0000BBBBBBBBBBBBBBBB", "name": "main"}],)"
               R"( "on": "01HQ5Z0000BBBBBBBBBBBBBBBB", "at": )" +
               version_json(at) + "}";
    storage::ZipWriter zip;
    zip.add("penloft.json", file::write_json(file::Loaded{from.document, {}, {}, std::nullopt}));
    zip.add("snapshot.vorn", std::string(from.snapshot.begin(), from.snapshot.end()));
    zip.add("checkpoints.json", std::move(history));
    return zip.finish();
}

// The sample as a binary file whose history is `history`.
vorn::Bytes file_with(const History& history) {
    const Saved& from = saved();
    auto bytes = format::write(from.document, "fuzz", vorn::ByteSpan(from.snapshot), &history);
    if (!bytes) vorn::fatal("the sample does not write");
    return std::move(*bytes);
}

// What a window does with an opened file's versions.
void use(vorn::ByteSpan bytes) {
    auto loaded = storage::read(bytes);
    if (!loaded) return;
    storage::Restored restored = storage::restore(std::move(*loaded));
    if (!restored.peer || !restored.history) return;
    History history = std::move(*restored.history);
    const vorn::Frontiers at = restored.peer->doc().state_frontiers();
    LoadedPeer shown{std::move(*restored.peer), restored.file.document, at};
    (void)view_history(history, &shown.peer.doc());
    for (const Step& step : history.steps())
        (void)versions::from_code(shown, history, versions::Code{step.id.hi >> 16, 0});
    Session session =
        Session::from_peer(std::move(shown.peer), shown.document, std::nullopt, std::nullopt);
    const std::vector<Step> steps = history.steps();
    for (const Step& step : steps)
        (void)session.go_to_step(history, step.id);
}

}  // namespace file_versions_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace file_versions_fuzz;
    if (size == 0) return 0;
    const Saved& from = saved();
    std::vector<vorn::ID> ids;
    for (size_t i = 1; i + 5 <= size; i += 5) {
        const vorn::PeerID peer = from.peers[data[i] % from.peers.size()];
        const auto bits = static_cast<uint32_t>(data[i + 1]) | uint32_t{data[i + 2]} << 8 |
                          uint32_t{data[i + 3]} << 16 | uint32_t{data[i + 4]} << 24;
        ids.push_back({peer, static_cast<vorn::Counter>(bits)});
    }
    const vorn::Frontiers version = vorn::Frontiers::from_ids(ids);

    switch (data[0] % 3) {
        case 0: {
            History history = from.history;
            history.set_detached_version(version);
            use(file_with(history));
            break;
        }
        case 1: {
            std::vector<Step> steps = from.history.steps();
            steps[(data[0] / 3) % steps.size()].version = version;
            use(file_with(History::from_stored_parts(from.history.current_path(), std::nullopt,
                                                     std::move(steps), from.history.paths())));
            break;
        }
        default:
            use(bundle_at(version));
            break;
    }
    return 0;
}
