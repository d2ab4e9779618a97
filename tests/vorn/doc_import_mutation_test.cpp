// Damaged copies of real update blobs and snapshots, imported into a fresh document and into
// one that holds part of the history: damage to the whole blob, to the body under a re-made
// checksum, and inside the key-value entries of a snapshot's sections under re-made store
// checksums. A refused import changes nothing; a taken one leaves a document that reads every
// value, saves whole and state-only and loads back the same, and shows what a fresh replay of
// its history shows.
// PENLOFT_MUTATIONS=N runs N mutations in place of the few the suite runs,
// PENLOFT_MUTATION_FIRST=S starts them at seed S, and PENLOFT_MUTATION_LAST=FILE writes each
// damaged blob there before its import, so that a blob that stops the program can be kept.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "fuzz_inputs.h"
#include "snapshot_test_support.h"
#include "tools/fuzz/blob_damage.h"
#include "tools/fuzz/import_check.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace snapshot_test;

// Two peers editing every kind of container, partly concurrently: the whole history as
// updates, its first half (what the partial target holds), its second half, and a snapshot.
struct Source {
    Bytes updates;
    Bytes earlier_updates;
    Bytes later_updates;
    Bytes snapshot;
};

const Source& source() {
    static const Source made = [] {
        const VornDoc a = peer_doc(A);
        const VornDoc b = peer_doc(B);
        const auto sync = [&] {
            EXPECT_TRUE(import(b, updates_since(a, vv_of(b))));
            EXPECT_TRUE(import(a, updates_since(b, vv_of(a))));
        };
        edit_every_kind(a, 0);
        edit_every_kind(b, 1);
        sync();
        Source out;
        out.earlier_updates = updates_since(a, {});
        const VersionVector half = vv_of(a);
        edit_every_kind(a, 2);
        const TreeHandler tree = get_tree(b, "tr");
        const auto node = tree.create_under(TreeParent::root());
        EXPECT_TRUE(node);
        if (node) {
            EXPECT_TRUE(tree.create_under(TreeParent::node(*node)));
        }
        EXPECT_TRUE(get_counter(b, "c").increment(-4));
        EXPECT_TRUE(get_text(b, "t").delete_(0, 2, PosUnit::Unicode));
        EXPECT_TRUE(get_movable_list(b, "ml").move(1, 0));
        commit_with(b, CommitOptions{});
        sync();
        out.updates = updates_since(a, {});
        out.later_updates = updates_since(a, half);
        out.snapshot = snapshot_of(a);
        return out;
    }();
    return made;
}

enum class Target { Fresh, Partial };

VornDoc target_doc(Target target, const Bytes& held) {
    VornDoc doc = peer_doc(B + 1);
    if (target == Target::Partial) {
        EXPECT_TRUE(import(doc, held));
    }
    return doc;
}

// Imports `blob` into the target and checks what the import left. `brings_state`: the blob is
// a snapshot with a state section, which a fresh document takes as its state. A partial target
// holds `held`, the first half of the source's history unless another is named.
void expect_sound_import(Target target, const Bytes& blob, bool brings_state,
                         const Bytes& held = source().earlier_updates) {
    const VornDoc doc = target_doc(target, held);
    // Reading a fresh document would register its roots, which it must not hold afterwards.
    const std::optional<DocFingerprint> before =
        target == Target::Partial ? std::optional(fingerprint(doc)) : std::nullopt;
    const auto result = import(doc, blob);
    if (!result) {
        if (target == Target::Fresh) {
            EXPECT_TRUE(holds_nothing(doc)) << result.error().message();
        } else {
            EXPECT_EQ(fingerprint(doc), *before) << result.error().message();
        }
        return;
    }
    const bool replay = target == Target::Partial || !brings_state;
    const std::optional<std::string> fault = import_check::check(doc, replay);
    EXPECT_FALSE(fault.has_value()) << *fault;
}

enum class Damage { WholeBlob, Body, OpLogEntries, StateEntries };

// A damaged copy of `good` (a blob with its header): a few bytes set at random places, or the
// blob cut, in the part `damage` names, the checksums below it made again.
Bytes damaged_copy(const Bytes& good, Damage damage, std::mt19937_64& rng) {
    const auto pick = [&](size_t bound) {
        return static_cast<size_t>(std::uniform_int_distribution<uint64_t>(0, bound - 1)(rng));
    };
    const auto byte = [&] { return static_cast<uint8_t>(pick(256)); };
    const size_t edits = 1 + pick(3);
    const bool cut = pick(8) == 0;
    const auto damage_bytes = [&](Bytes& bytes) {
        for (size_t i = 0; i < edits; ++i)
            bytes[pick(bytes.size())] = byte();
        if (cut) bytes.resize(pick(bytes.size()));
    };
    if (damage == Damage::WholeBlob) {
        Bytes out = good;
        damage_bytes(out);
        return out;
    }
    const ParsedBlob parsed = *parse_blob_header(good);
    Bytes body(parsed.body.begin(), parsed.body.end());
    if (damage == Damage::Body) {
        damage_bytes(body);
        return wrap_body(parsed.mode, body);
    }
    const auto section =
        damage == Damage::StateEntries ? blob_damage::Section::State : blob_damage::Section::OpLog;
    const std::optional<Bytes> edited =
        blob_damage::with_entries_edited(body, section, [&](std::vector<kv::KvPair>& entries) {
            for (size_t i = 0; i < edits; ++i)
                blob_damage::set_value_byte(entries[pick(entries.size())], pick(1 << 16), byte());
            if (cut) {
                kv::KvPair& entry = entries[pick(entries.size())];
                entry.second = entry.second.slice(0, pick(entry.second.size() + 1));
            }
        });
    EXPECT_TRUE(edited.has_value());
    return wrap_body(parsed.mode, edited ? *edited : body);
}

// One mutation, all its choices made from `seed`.
struct Mutation {
    Target target;
    Damage damage;
    bool brings_state;
    Bytes blob;
};

Mutation mutation_of(uint64_t seed) {
    std::mt19937_64 rng(seed);
    const Source& from = source();
    const Target target = rng() % 2 == 0 ? Target::Fresh : Target::Partial;
    const uint64_t choice = rng() % 7;
    const Bytes& good = choice < 2 ? from.updates : choice < 3 ? from.later_updates : from.snapshot;
    Damage damage = Damage::WholeBlob;
    if (choice == 1 || choice == 2 || choice == 3) damage = Damage::Body;
    if (choice == 4 || choice == 5) damage = Damage::OpLogEntries;
    if (choice == 6) damage = Damage::StateEntries;
    return {target, damage, choice >= 3, damaged_copy(good, damage, rng)};
}

uint64_t env_number(const char* name, uint64_t otherwise) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::strtoull(value, nullptr, 10) : otherwise;
}

void expect_sound_mutation(uint64_t seed) {
    SCOPED_TRACE(seed);
    const Mutation mutation = mutation_of(seed);
    SCOPED_TRACE(::testing::Message() << "target " << static_cast<int>(mutation.target)
                                      << ", damage " << static_cast<int>(mutation.damage)
                                      << ", brings state " << mutation.brings_state);
    if (const char* last = std::getenv("PENLOFT_MUTATION_LAST")) {
        std::ofstream out(last, std::ios::binary | std::ios::trunc);
        out << (mutation.target == Target::Fresh ? "fresh " : "partial ") << seed << "\n";
        out.write(reinterpret_cast<const char*>(mutation.blob.data()),
                  static_cast<std::streamsize>(mutation.blob.size()));
    }
    expect_sound_import(mutation.target, mutation.blob, mutation.brings_state);
}

TEST(DocImportMutation, DamagedBlobsAreRefusedOrTakenWhole) {
    const uint64_t first = env_number("PENLOFT_MUTATION_FIRST", 0);
    for (uint64_t seed = first; seed < first + env_number("PENLOFT_MUTATIONS", 400); ++seed)
        expect_sound_mutation(seed);
}

// Seeds of longer runs that once failed: containers of unknown kinds above 15 (refused), roots
// of an unknown kind that only waiting changes name, a text delete whose position and ids
// disagree (refused), damaged counter increments whose sum rounds otherwise when the history
// comes in two imports than in one, loaded states that differ from their history (a state-only
// export moved them through it and back, or could not go back from them to an earlier version,
// or let a container the history makes at its root show through where the state has none),
// a partial import whose history does not lead back from its state, stored heads that are not
// the history's own, a loaded map naming a child of a kind no index keeps (saved, it would not
// load), and a root of an unknown kind that only waiting changes name, which a state-only save
// from the history's start refused; and loaded states lacking a counter whose history moves it,
// which a state-only save wrote at 0 and its load then refused.
TEST(DocImportMutation, SeedsThatFoundFaultsStaySound) {
    for (const uint64_t seed :
         {34,    248,   358,   384,   393,   802,   2383,  3596,  4339,  8008,  8366,
          11329, 13124, 14035, 16330, 17388, 21469, 25627, 26072, 30801, 33031, 37089,
          38467, 56888, 94468, 123067, 169581})
        expect_sound_mutation(seed);
}

// Damaged blobs that longer runs found, kept as PENLOFT_MUTATION_LAST writes them: a line
// "fresh SEED" or "partial SEED", then the blob. They stay sound when the mutations change.
TEST(DocImportMutation, KeptDamagedBlobsStaySound) {
    testing::for_each_kept_input("damaged_imports", [](const testing::FuzzInput& input) {
        const auto line_end = std::ranges::find(input.bytes, uint8_t{'\n'});
        ASSERT_NE(line_end, input.bytes.end());
        const std::string line(input.bytes.begin(), line_end);
        ASSERT_TRUE(line.starts_with("fresh ") || line.starts_with("partial ")) << line;
        const Bytes blob(line_end + 1, input.bytes.end());
        const Result<ParsedBlob, VornError> header = parse_blob_header(blob);
        const bool snapshot = header && header->mode == EncodeMode::SnapshotBody;
        expect_sound_import(line.starts_with("fresh ") ? Target::Fresh : Target::Partial, blob,
                            snapshot);
    });
}

// Four rounds of both peers' edits, each ending in a sync or in one peer taking the other's
// work, the tree's nodes moved as they go: the history each round leaves the second peer
// holding, and what the first holds beyond it at the end.
struct Rounds {
    std::vector<Bytes> held;
    std::vector<Bytes> rest;
};

const Rounds& rounds() {
    static const Rounds made = [] {
        const VornDoc a = peer_doc(A);
        const VornDoc b = peer_doc(B);
        std::vector<VersionVector> cuts;
        Rounds out;
        for (int round = 0; round < 4; ++round) {
            edit_every_kind(a, round * 2);
            edit_every_kind(b, round * 2 + 1);
            const TreeHandler tree = get_tree(b, "tr");
            const auto node = tree.create_under(TreeParent::root());
            EXPECT_TRUE(node && tree.create_under(TreeParent::node(*node)));
            EXPECT_TRUE(get_counter(b, "c").increment(-4));
            EXPECT_TRUE(get_text(b, "t").delete_(0, 2, PosUnit::Unicode));
            EXPECT_TRUE(get_movable_list(b, "ml").move(1, 0));
            const TreeHandler moved = get_tree(a, "tr");
            const auto top = moved.children(TreeParent::root());
            if (top && top->size() > 1) {
                EXPECT_TRUE(moved.move_to_end((*top)[0], TreeParent::node((*top)[1])));
            }
            commit_with(b, CommitOptions{});
            commit_with(a, CommitOptions{});
            EXPECT_TRUE(import(b, updates_since(a, vv_of(b))));
            if (round % 2 == 0) {
                EXPECT_TRUE(import(a, updates_since(b, vv_of(a))));
            }
            out.held.push_back(updates_since(b, {}));
            cuts.push_back(vv_of(b));
        }
        EXPECT_TRUE(import(a, updates_since(b, vv_of(a))));
        for (const VersionVector& cut : cuts)
            out.rest.push_back(updates_since(a, cut));
        return out;
    }();
    return made;
}

// One round's history held, the rest damaged under a re-made checksum.
void expect_sound_partial_sync(uint64_t seed) {
    SCOPED_TRACE(seed);
    std::mt19937_64 rng(seed);
    const Rounds& from = rounds();
    const size_t cut = rng() % from.held.size();
    if (from.rest[cut].size() <= kBlobHeaderLen) return;
    expect_sound_import(Target::Partial, damaged_copy(from.rest[cut], Damage::Body, rng), false,
                        from.held[cut]);
}

TEST(DocImportMutation, PartialSyncsTakeDamagedRestsWholeOrNotAtAll) {
    const uint64_t first = env_number("PENLOFT_MUTATION_FIRST", 0);
    for (uint64_t seed = first; seed < first + env_number("PENLOFT_MUTATIONS", 400); ++seed)
        expect_sound_partial_sync(seed);
}

// Seeds that once failed: a tree move under a parent no op created or of a node another tree
// created (the partial document's tree then differed from its history's), and ops written
// to a container no op made (its saved state did not load).
TEST(DocImportMutation, PartialSyncSeedsThatFoundFaultsStaySound) {
    for (const uint64_t seed : {1529, 13741, 19516, 56358})
        expect_sound_partial_sync(seed);
}

// 0.1 + (0.2 + 0.3) is not (0.1 + 0.2) + 0.3 in doubles: a counter that took its history in
// two imports still matches its replay bit for bit, for it sums exactly.
TEST(DocImportMutation, ACounterTakenInTwoImportsMatchesItsReplay) {
    const VornDoc a = peer_doc(A);
    const CounterHandler counter = get_counter(a, "c");
    ASSERT_TRUE(counter.increment(0.1));
    commit_with(a, CommitOptions{});
    const Bytes first = updates_since(a, {});
    for (const double amount : {0.2, 0.3}) {
        ASSERT_TRUE(counter.increment(amount));
        commit_with(a, CommitOptions{});
    }
    const VornDoc b = peer_doc(B);
    ASSERT_TRUE(import(b, first));
    ASSERT_TRUE(import(b, updates_since(a, vv_of(b))));
    const std::optional<std::string> fault = import_check::check(b, true);
    EXPECT_FALSE(fault.has_value()) << *fault;
}

}  // namespace
}  // namespace vorn
