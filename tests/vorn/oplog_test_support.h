// Builders of changes and op logs for the op log's tests.
#pragma once

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "vorn/common/arena.h"
#include "vorn/doc/config.h"
#include "vorn/oplog/change.h"
#include "vorn/oplog/oplog.h"

namespace vorn::testing {

inline std::shared_ptr<SharedArena> new_arena() {
    return std::make_shared<SharedArena>();
}

// A text container, a list and a map, registered in `arena`.
struct Containers {
    ContainerIdx text;
    ContainerIdx list;
    ContainerIdx map;
    ContainerIdx movable;
    ContainerIdx tree;
    explicit Containers(SharedArena& arena)
        : text(arena.register_container(
              ContainerID::root(InternalString("text"), ContainerType::Text))),
          list(arena.register_container(
              ContainerID::root(InternalString("list"), ContainerType::List))),
          map(arena.register_container(
              ContainerID::root(InternalString("map"), ContainerType::Map))),
          movable(arena.register_container(
              ContainerID::root(InternalString("movable"), ContainerType::MovableList))),
          tree(arena.register_container(
              ContainerID::root(InternalString("tree"), ContainerType::Tree))) {}
};

using Entries = std::vector<std::pair<PeerID, Counter>>;

inline VersionVector vv(const Entries& entries) {
    return VersionVector::collect_from(entries);
}

inline Frontiers deps_of(std::vector<ID> ids) {
    return Frontiers::from_ids(std::move(ids));
}

// One text insert of `text` (ASCII: one atom per byte) at position 0.
inline Op text_op(SharedArena& arena, ContainerIdx text, Counter counter, std::string_view chars) {
    return arena.convert_op_content(
        LocalOpContent(
            LocalOpContent::InsertText{std::string(chars), static_cast<uint32_t>(chars.size()), 0}),
        counter, text);
}

inline Op map_op(ContainerIdx map, Counter counter, std::string_view key, int64_t value) {
    return Op{MapSet{InternalString(key), VornValue::from_i64(value)}, counter, map};
}

// A change of `len` map sets of one key, one atom each.
inline Change map_change(ContainerIdx map, ID id, Lamport lamport, Frontiers deps, uint32_t len = 1,
                         int64_t timestamp = 0) {
    Change c{.id = id,
             .lamport = lamport,
             .deps = std::move(deps),
             .timestamp = timestamp,
             .message = nullptr,
             .ops = {}};
    for (uint32_t i = 0; i < len; ++i)
        c.ops.push_back(map_op(map, id.counter + static_cast<Counter>(i), "k", id.counter + i));
    return c;
}

inline Change text_change(SharedArena& arena, ContainerIdx text, ID id, Lamport lamport,
                          Frontiers deps, std::string_view chars, int64_t timestamp = 0) {
    return Change{.id = id,
                  .lamport = lamport,
                  .deps = std::move(deps),
                  .timestamp = timestamp,
                  .message = nullptr,
                  .ops = {text_op(arena, text, id.counter, chars)}};
}

// An op log over a fresh arena with the default configuration.
struct OpLogHarness {
    std::shared_ptr<SharedArena> arena = new_arena();
    Containers c{*arena};
    OpLog oplog{arena, DocConfig::new_default()};

    // Appends a remote change of `len` map sets after `deps`, lamport from its deps.
    Change append(ID id, std::vector<ID> deps, uint32_t len = 1) {
        Frontiers f = deps_of(std::move(deps));
        const Lamport lamport = oplog.dag().next_lamport_after(f).value();
        Change change = map_change(c.map, id, lamport, std::move(f), len);
        oplog.insert_new_change(change, false);
        return change;
    }
};

// A random history of `peers` peers: each change after its own peer's last op and after random
// ops of the others.
class RandomHistory {
public:
    explicit RandomHistory(uint32_t seed, int peers = 4, int changes = 40)
        : rng_(seed), ends_(static_cast<size_t>(peers)) {
        for (int i = 0; i < changes; ++i) {
            const PeerID peer = 1 + pick(peers);
            std::vector<ID> deps;
            if (ends_[peer - 1] > 0) deps.push_back({peer, ends_[peer - 1] - 1});
            for (int d = pick(3); d > 0; --d) {
                if (const std::optional<ID> id = random_id()) deps.push_back(*id);
            }
            const auto len = static_cast<uint32_t>(1 + pick(3));
            h.append({peer, ends_[peer - 1]}, shrunk(std::move(deps)).ids(), len);
            ends_[peer - 1] += static_cast<Counter>(len);
        }
    }

    // The version of a few random ops, with `base`'s ops among them.
    Frontiers random_version(const Frontiers& base = {}) {
        std::vector<ID> ids = base.ids();
        for (int n = 1 + pick(3); n > 0; --n) {
            if (const std::optional<ID> id = random_id()) ids.push_back(*id);
        }
        return shrunk(std::move(ids));
    }

    // An op of a random peer that has written, none when the peer drawn has not.
    std::optional<ID> random_id() {
        const PeerID peer = 1 + pick(static_cast<int>(ends_.size()));
        if (ends_[peer - 1] == 0) return std::nullopt;
        return ID{peer, pick(ends_[peer - 1])};
    }

    OpLogHarness h;

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    Frontiers shrunk(std::vector<ID> ids) {
        return h.oplog.dag().shrink_frontiers(deps_of(std::move(ids))).value();
    }

    std::mt19937 rng_;
    std::vector<Counter> ends_;
};

}  // namespace vorn::testing
