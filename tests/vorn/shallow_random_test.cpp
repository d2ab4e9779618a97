// Shallow snapshots under random editing: three peers edit every container kind (text with
// marks over multi-byte characters, map, list, movable list, tree with meta maps, counter),
// branch off older versions with detached editing and sync at random. Shallow snapshots are
// exported at random versions and loaded into fresh documents, which must show what a full peer
// shows at the latest version and at the root, export themselves again, and go on editing and
// converging with the full peer. PENLOFT_SHALLOW_SEEDS="first count" runs other seeds by hand.
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "snapshot_test_support.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/document_record.h"

namespace vorn {
namespace {

using namespace snapshot_test;

// A document's value, text styles included, and its version.
struct Seen {
    AllValues values;
    VornValue text;
    VersionVector vv;
    bool operator==(const Seen&) const = default;
};

Seen seen(const VornDoc& doc) {
    return {all_values(doc), get_text(doc, "t").get_delta(), vv_of(doc)};
}

std::string describe(const Seen& s) {
    std::ostringstream out;
    PrintTo(s.values, &out);
    out << " text " << debug(s.text) << " vv " << debug(s.vv);
    return out.str();
}

class ShallowSearch {
public:
    explicit ShallowSearch(uint32_t seed) : rng_(seed) {
        for (PeerID peer = 1; peer <= 3; ++peer)
            peers_.push_back(peer_doc(peer));
    }

    // The first fault found, if any.
    std::optional<std::string> run(int steps) {
        for (int i = 0; i < steps && !fault_; ++i)
            step();
        return fault_;
    }

private:
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
    bool chance(size_t n) { return pick(n) == 0; }

    void fail(std::string what) {
        if (!fault_) fault_ = std::move(what);
    }

    template <typename T>
    bool ok(const Result<T, VornError>& r, const char* what) {
        if (!r) fail(std::string(what) + ": " + r.error().message());
        return r.has_value();
    }

    void step() {
        const size_t what = pick(20);
        const VornDoc& d = peers_[pick(3)];
        if (what == 0) {
            sync_pair();
        } else if (what == 1) {
            branch(d);
        } else if (what == 2) {
            if (d.is_detached()) checkout_to_latest(d);
        } else if (what == 3) {
            check_shallow_export(d);
        } else if (what == 4) {
            sync_all();
        } else {
            edit(d);
        }
    }

    // Detached editing from one of the versions the op log holds.
    void branch(const VornDoc& d) {
        commit_with(d, CommitOptions{});
        const std::optional<Frontiers> at = random_version(d);
        if (!at) return;
        set_detached_editing(d, true);
        (void)ok(checkout_and_emit(d, *at), "checkout for a branch");
    }

    // A version all peers shared once, a single ID of the op log, or its latest version.
    std::optional<Frontiers> random_version(const VornDoc& d) {
        if (!shared_.empty() && chance(2)) return shared_[pick(shared_.size())];
        const VersionVector vv = vv_of(d);
        std::vector<std::pair<PeerID, Counter>> ends(vv.begin(), vv.end());
        if (ends.empty()) return std::nullopt;
        if (chance(4)) return d.oplog_frontiers();
        const auto [peer, end] = ends[pick(ends.size())];
        if (end <= 0) return std::nullopt;
        return Frontiers(ID{peer, static_cast<Counter>(pick(static_cast<size_t>(end)))});
    }

    // Every peer takes what the others hold; the version they then share is a root that later
    // concurrent edits all descend from.
    void sync_all() {
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t from = 0; from < 3; ++from) {
                commit_with(peers_[from], CommitOptions{});
                for (size_t to = 0; to < 3; ++to) {
                    if (from == to) continue;
                    const auto taken =
                        import(peers_[to], updates_since(peers_[from], vv_of(peers_[to])));
                    if (!ok(taken, "sync")) return;
                }
            }
        }
        shared_.push_back(peers_[0].oplog_frontiers());
    }

    void sync_pair() {
        const size_t from = pick(3);
        const size_t to = (from + 1 + pick(2)) % 3;
        commit_with(peers_[from], CommitOptions{});
        (void)ok(import(peers_[to], updates_since(peers_[from], vv_of(peers_[to]))), "sync");
    }

    // The roots, the children of the root map and the meta maps of the tree's live nodes.
    static std::vector<Handler> containers(const VornDoc& d) {
        std::vector<Handler> out = {
            Handler(get_map(d, "m")),           Handler(get_list(d, "l")),
            Handler(get_text(d, "t")),          Handler(get_counter(d, "c")),
            Handler(get_movable_list(d, "ml")), Handler(get_tree(d, "tr"))};
        const VornValue map = get_map(d, "m").get_value();
        for (const auto& [key, item] : map.as_map())
            if (item.kind() == VornValue::Kind::Container)
                out.push_back(Handler::new_attached(item.as_container(), d));
        const TreeHandler tree = get_tree(d, "tr");
        for (const TreeID node : tree.nodes())
            if (!tree.is_node_deleted(node).value_or(true))
                out.push_back(Handler(*tree.meta_map(node)));
        return out;
    }

    VornValue value() {
        switch (pick(3)) {
            case 0:
                return VornValue::from_i64(static_cast<int64_t>(pick(100)));
            case 1:
                return VornValue::from_str(
                    std::string(1 + pick(3), static_cast<char>('a' + pick(26))));
            default:
                return VornValue::from_bool(chance(2));
        }
    }

    void edit(const VornDoc& d) {
        if (d.is_detached() && !d->config.detached_editing->load()) return;
        const std::vector<Handler> all = containers(d);
        const Handler h = chance(3) ? all[pick(all.size())] : all[pick(6)];
        if (const auto* map = h.as_map()) {
            const std::string key = "k" + std::to_string(pick(4));
            if (chance(8)) {
                static const ContainerType kinds[] = {ContainerType::Text, ContainerType::List,
                                                      ContainerType::MovableList,
                                                      ContainerType::Counter, ContainerType::Map};
                (void)ok(map->insert_container(key, Handler::new_detached(kinds[pick(5)])),
                         "map child");
            } else if (chance(4)) {
                (void)ok(map->delete_(key), "map delete");
            } else {
                (void)ok(map->insert(key, value()), "map insert");
            }
        } else if (const auto* list = h.as_list()) {
            const uint64_t len = list->len();
            if (len > 0 && chance(3)) {
                const uint64_t at = pick(len);
                (void)ok(list->delete_(at, 1 + pick(std::min<uint64_t>(2, len - at))),
                         "list delete");
            } else {
                (void)ok(list->insert(pick(len + 1), value()), "list insert");
            }
        } else if (const auto* movable = h.as_movable_list()) {
            const uint64_t len = movable->len();
            const size_t op = pick(4);
            if (len > 1 && op == 0) {
                (void)ok(movable->move(pick(len), pick(len)), "move");
            } else if (len > 0 && op == 1) {
                const uint64_t at = pick(len);
                (void)ok(movable->delete_(at, 1 + pick(std::min<uint64_t>(2, len - at))),
                         "movable delete");
            } else {
                (void)ok(movable->insert(pick(len + 1), value()), "movable insert");
            }
        } else if (const auto* text = h.as_text()) {
            edit_text(*text);
        } else if (const auto* counter = h.as_counter()) {
            (void)ok(counter->increment(static_cast<double>(pick(9)) - 4), "increment");
        } else if (const auto* tree = h.as_tree()) {
            edit_tree(*tree);
        }
        if (chance(2)) commit_with(d, CommitOptions{});
    }

    void edit_text(const TextHandler& text) {
        static const char* const words[] = {"a",  "bc",       "\xF0\x9F\x98\x80",
                                            "\n", "\xCE\xA9", "\xC3\xA9\xC3\xA9"};
        static const char* const keys[] = {"bold", "link", "comment"};
        const uint64_t len = text.len_in_unit(PosUnit::Unicode);
        const size_t op = pick(6);
        if (len > 0 && op == 0) {
            const uint64_t at = pick(len);
            (void)ok(text.delete_(at, 1 + pick(std::min<uint64_t>(3, len - at)), PosUnit::Unicode),
                     "text delete");
        } else if (len > 0 && op <= 2) {
            const uint64_t start = pick(len);
            const uint64_t end = start + 1 + pick(len - start);
            const char* key = keys[pick(3)];
            if (op == 1) {
                (void)ok(text.mark(start, end, key, value(), PosUnit::Unicode), "mark");
            } else {
                (void)ok(text.unmark(start, end, key, PosUnit::Unicode), "unmark");
            }
        } else {
            (void)ok(text.insert(pick(len + 1), words[pick(6)], PosUnit::Unicode), "text insert");
        }
    }

    void edit_tree(const TreeHandler& tree) {
        std::vector<TreeID> nodes;
        for (const TreeID node : tree.nodes())
            if (!tree.is_node_deleted(node).value_or(true)) nodes.push_back(node);
        const size_t op = pick(5);
        if (nodes.empty() || op == 0) {
            const TreeParent parent = nodes.empty() || chance(2)
                                          ? TreeParent::root()
                                          : TreeParent::node(nodes[pick(nodes.size())]);
            (void)ok(tree.create_at(parent, pick(tree.children_num(parent).value_or(0) + 1)),
                     "tree create");
            return;
        }
        const TreeID target = nodes[pick(nodes.size())];
        if (op == 1) {
            (void)ok(tree.delete_node(target), "tree delete");
        } else if (op == 2) {
            const Result<MapHandler, VornError> meta = tree.meta_map(target);
            if (ok(meta, "meta map")) (void)ok(meta->insert("name", value()), "meta insert");
        } else {
            (void)ok(tree.move_to_end(target, TreeParent::root()), "tree move");
        }
    }

    // The document's latest version as a full peer shows it, and at `at`.
    std::optional<Seen> full_at(const VornDoc& full, const Frontiers& at) {
        if (!ok(checkout_and_emit(full, at), "full checkout")) return std::nullopt;
        Seen out = seen(full);
        checkout_to_latest(full);
        return out;
    }

    void compare(const Seen& got, const Seen& want, const std::string& where) {
        if (got == want) return;
        fail(where + ":\nshallow " + describe(got) + "\nfull    " + describe(want));
    }

    void check_shallow_export(const VornDoc& e) {
        commit_with(e, CommitOptions{});
        const std::optional<Frontiers> at = random_version(e);
        if (!at) return;
        const std::string where = "shallow at " + debug(*at);
        const Result<Bytes, VornEncodeError> blob =
            export_(e, ExportMode{ExportMode::ShallowSnapshot{*at}});
        if (!blob) return fail(where + ": export: " + blob.error().message());
        const VornDoc shallow = peer_doc(90);
        if (!ok(import(shallow, *blob), (where + ": import").c_str())) return;
        const VornDoc full = peer_doc(91);
        if (!ok(import(full, updates_since(e, VersionVector())), "full copy")) return;

        compare(seen(shallow), seen(full), where + ", latest");
        const Frontiers root = shallow.shallow_start_frontiers();
        if (!ok(checkout_and_emit(shallow, root), (where + ": checkout to the root").c_str()))
            return;
        if (const std::optional<Seen> want = full_at(full, root))
            compare(seen(shallow), *want, where + ", root " + debug(root));
        checkout_to_latest(shallow);
        if (fault_) return;

        // What the shallow copy exports loads back the same.
        for (const bool at_root : {true, false}) {
            const Result<Bytes, VornEncodeError> again =
                at_root ? export_(shallow, ExportMode{ExportMode::ShallowSnapshot{root}})
                        : export_(shallow, ExportMode::snapshot());
            if (!again)
                return fail(where + ": export from the shallow copy: " + again.error().message());
            const VornDoc copy = peer_doc(92);
            if (!ok(import(copy, *again), (where + ": import of the copy's export").c_str()))
                return;
            compare(seen(copy), seen(full), where + ", re-exported");
        }

        // Both go on editing and converge.
        for (int round = 0; round < 3 && !fault_; ++round) {
            for (int i = 0; i < 4; ++i) {
                edit(shallow);
                edit(full);
            }
            commit_with(shallow, CommitOptions{});
            commit_with(full, CommitOptions{});
            const VersionVector shallow_vv = vv_of(shallow);
            if (!ok(import(shallow, updates_since(full, shallow_vv)),
                    (where + ": sync to shallow").c_str()))
                return;
            if (!ok(import(full, updates_since(shallow, vv_of(full))),
                    (where + ": sync to full").c_str()))
                return;
            compare(seen(shallow), seen(full), where + ", after more edits");
        }
    }

    std::mt19937 rng_;
    std::vector<VornDoc> peers_;
    std::vector<Frontiers> shared_;
    std::optional<std::string> fault_;
};

std::optional<std::string> run_seed(uint32_t seed) {
    return ShallowSearch(seed).run(200);
}

TEST(ShallowRandom, ExportsAtRandomVersionsLoadAndConverge) {
    uint32_t first = 0;
    uint32_t count = 12;
    if (const char* env = std::getenv("PENLOFT_SHALLOW_SEEDS")) {
        std::istringstream(env) >> first >> count;
    }
    int faults = 0;
    for (uint32_t seed = first; seed < first + count; ++seed) {
        if (const std::optional<std::string> fault = run_seed(seed)) {
            ++faults;
            ADD_FAILURE() << "seed " << seed << ": " << *fault;
        }
    }
    EXPECT_EQ(faults, 0) << "of " << count << " seeds";
}

}  // namespace
}  // namespace vorn
