// Ops for tracker tests: a small history of inserts, deletes and moves by several peers, each
// made at a chosen version against what a tracker shows there, and replayed into trackers in
// any causal order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/common/ids.h"
#include "vorn/common/version.h"
#include "vorn/encoding/version_ops.h"
#include "vorn/state/richtext/tracker/tracker.h"

namespace vorn {

inline void PrintTo(const ID& id, std::ostream* out) {
    *out << to_string(id);
}

}  // namespace vorn

namespace vorn::tracker_test {

// One visible atom: its identity and the text position of its content (-1: not text).
struct Atom {
    ID id;
    int64_t text = -1;
    bool operator==(const Atom&) const = default;
};

inline void PrintTo(const Atom& atom, std::ostream* out) {
    *out << atom.id.counter << "@" << atom.id.peer;
}

// The atoms of the spans that pass `keep`, in document order, leaving out the placeholder's.
inline std::vector<Atom> atoms_where(const Tracker& tracker,
                                     const std::function<bool(const FugueSpan&)>& keep) {
    std::vector<Atom> out;
    for (const FugueSpan& span : tracker.rope().tree()) {
        if (span.id.peer == kPeerIdMax || !keep(span)) continue;
        const ID first = span.real_id ? span.real_id->id() : span.id.id();
        for (uint32_t k = 0; k < span.rle_len(); ++k)
            out.push_back({{first.peer, first.counter + static_cast<Counter>(k)},
                           span.content.is_text() ? int64_t{span.content.start()} + k : -1});
    }
    return out;
}

// What the current version shows.
inline std::vector<Atom> visible(const Tracker& tracker) {
    return atoms_where(tracker, [](const FugueSpan& s) { return s.is_activated(); });
}

// Every atom the tracker holds, live or not.
inline std::vector<Atom> all_atoms(const Tracker& tracker) {
    return atoms_where(tracker, [](const FugueSpan&) { return true; });
}

// The text positions of the visible atoms, as letters 'a' + position % 26.
inline std::string visible_text(const Tracker& tracker) {
    std::string out;
    for (const Atom& atom : visible(tracker))
        out += static_cast<char>('a' + atom.text % 26);
    return out;
}

inline VersionVector vv(std::initializer_list<std::pair<PeerID, Counter>> entries) {
    return VersionVector::collect_from(std::vector<std::pair<PeerID, Counter>>(entries));
}

struct TrackerOp {
    enum class Kind { Insert, Delete, Move };
    Kind kind = Kind::Insert;
    IdFull id;
    VersionVector deps;  // the version the op was made at
    uint32_t pos = 0;    // insert and delete position; a move's source
    uint32_t len = 1;
    uint32_t text_start = 0;  // inserts: text positions [text_start, text_start + len)
    ID target;                // deletes and moves: the first atom named
    bool reversed = false;
    uint32_t to = 0;  // moves: the destination, counted after the source is gone

    // The version right after the op.
    VersionVector after() const {
        VersionVector out = deps;
        vv_raise_to(out, id.peer, id.counter + static_cast<Counter>(len_in_ids()));
        return out;
    }
    uint32_t len_in_ids() const { return kind == Kind::Move ? 1 : len; }
};

inline void apply(Tracker& tracker, const TrackerOp& op) {
    tracker.checkout(op.deps, false);
    switch (op.kind) {
        case TrackerOp::Kind::Insert:
            tracker.insert(op.id, op.pos,
                           RichtextChunk::text(op.text_start, op.text_start + op.len));
            break;
        case TrackerOp::Kind::Delete:
            tracker.delete_(op.id.id(), op.target, op.pos, op.len, op.reversed);
            break;
        case TrackerOp::Kind::Move:
            tracker.move_item(op.id, op.target, op.pos, op.to);
            break;
    }
}

// Makes ops one after another against a tracker of its own, each at its given version.
class History {
public:
    const std::vector<TrackerOp>& ops() const { return ops_; }
    // Every op's peer and counters, as one version.
    VersionVector all() const {
        VersionVector out;
        for (const TrackerOp& op : ops_)
            vv_merge(out, op.after());
        return out;
    }
    // What the version shows, read from the history's own tracker.
    std::vector<Atom> at(const VersionVector& version) {
        tracker_.checkout(version, false);
        return visible(tracker_);
    }

    // Each returns a copy of the op made: the history's own list grows.
    TrackerOp insert(PeerID peer, const VersionVector& deps, uint32_t pos, uint32_t len) {
        TrackerOp op = make(TrackerOp::Kind::Insert, peer, deps, len);
        op.pos = pos;
        op.text_start = next_text_;
        next_text_ += len;
        return push(std::move(op));
    }
    TrackerOp erase(PeerID peer, const VersionVector& deps, uint32_t pos, uint32_t len,
                    bool reversed = false) {
        TrackerOp op = make(TrackerOp::Kind::Delete, peer, deps, len);
        op.pos = pos;
        op.reversed = reversed;
        op.target = at(deps).at(pos).id;
        return push(std::move(op));
    }
    TrackerOp move(PeerID peer, const VersionVector& deps, uint32_t from, uint32_t to) {
        TrackerOp op = make(TrackerOp::Kind::Move, peer, deps, 1);
        op.pos = from;
        op.to = to;
        op.target = at(deps).at(from).id;
        return push(std::move(op));
    }

private:
    TrackerOp make(TrackerOp::Kind kind, PeerID peer, const VersionVector& deps, uint32_t len) {
        TrackerOp op;
        op.kind = kind;
        op.len = len;
        op.deps = deps;
        Lamport lamport = 0;
        for (const TrackerOp& before : ops_)
            if (deps.includes_id({before.id.peer, before.id.counter}))
                lamport = std::max(lamport, before.id.lamport + before.len_in_ids());
        op.id = {peer, lamport, deps.get_or_zero(peer)};
        return op;
    }
    TrackerOp push(TrackerOp op) {
        apply(tracker_, op);
        ops_.push_back(op);
        return op;
    }

    std::vector<TrackerOp> ops_;
    Tracker tracker_;
    uint32_t next_text_ = 0;
};

// A tracker fed every op in the given order.
inline Tracker replay(const std::vector<TrackerOp>& ops, const std::vector<size_t>& order) {
    Tracker tracker;
    for (const size_t i : order)
        apply(tracker, ops[i]);
    return tracker;
}

// Whether op j must come after op i: j's version holds i.
inline bool depends_on(const TrackerOp& j, const TrackerOp& i) {
    return j.deps.includes_id(i.id.id());
}

// Calls f with every order of the ops that puts each op after those it depends on.
inline void for_each_causal_order(const std::vector<TrackerOp>& ops,
                                  const std::function<void(const std::vector<size_t>&)>& f) {
    std::vector<size_t> order;
    std::vector<bool> used(ops.size(), false);
    std::function<void()> extend = [&] {
        if (order.size() == ops.size()) {
            f(order);
            return;
        }
        for (size_t j = 0; j < ops.size(); ++j) {
            if (used[j]) continue;
            bool ready = true;
            for (size_t i = 0; i < ops.size() && ready; ++i)
                ready = used[i] || i == j || !depends_on(ops[j], ops[i]);
            if (!ready) continue;
            used[j] = true;
            order.push_back(j);
            extend();
            order.pop_back();
            used[j] = false;
        }
    };
    extend();
}

// One random order that respects the causal one.
inline std::vector<size_t> random_causal_order(const std::vector<TrackerOp>& ops,
                                               std::mt19937& rng) {
    std::vector<size_t> order;
    std::vector<bool> used(ops.size(), false);
    while (order.size() < ops.size()) {
        std::vector<size_t> ready;
        for (size_t j = 0; j < ops.size(); ++j) {
            if (used[j]) continue;
            bool ok = true;
            for (size_t i = 0; i < ops.size() && ok; ++i)
                ok = used[i] || i == j || !depends_on(ops[j], ops[i]);
            if (ok) ready.push_back(j);
        }
        const size_t pick = ready[rng() % ready.size()];
        used[pick] = true;
        order.push_back(pick);
    }
    return order;
}

}  // namespace vorn::tracker_test

namespace vorn::tracker_test {

// A random history of `count` ops by peers 1 to 3: each op is made at what its peer knows,
// which now and then takes in what another peer knows.
inline History random_history(std::mt19937& rng, int count, bool moves) {
    History h;
    VersionVector known[4];
    for (int i = 0; i < count; ++i) {
        const PeerID peer = 1 + rng() % 3;
        if (rng() % 3 == 0) vv_merge(known[peer], known[1 + rng() % 3]);
        const auto n = static_cast<uint32_t>(h.at(known[peer]).size());
        const uint32_t kind = rng() % 10;
        TrackerOp op;
        if (n == 0 || kind < 5) {
            op = h.insert(peer, known[peer], rng() % (n + 1), 1 + rng() % 3);
        } else if (!moves || n < 2 || kind < 8) {
            const uint32_t pos = rng() % n;
            const uint32_t len = 1 + rng() % std::min<uint32_t>(3, n - pos);
            op = h.erase(peer, known[peer], pos, len, rng() % 2 == 0);
        } else {
            op = h.move(peer, known[peer], rng() % n, rng() % n);
        }
        known[peer] = op.after();
    }
    return h;
}

// Versions a history passes through: before and after each op, and joins of two of them.
inline std::vector<VersionVector> versions_of(const History& h, std::mt19937& rng) {
    std::vector<VersionVector> out = {{}};
    for (const TrackerOp& op : h.ops()) {
        out.push_back(op.deps);
        out.push_back(op.after());
    }
    const size_t plain = out.size();
    for (size_t i = 0; i < plain; ++i) {
        VersionVector joined = out[rng() % plain];
        vv_merge(joined, out[rng() % plain]);
        out.push_back(std::move(joined));
    }
    return out;
}

}  // namespace vorn::tracker_test
