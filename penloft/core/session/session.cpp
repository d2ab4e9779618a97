#include "penloft/core/session/session.h"

#include <thread>

#include "penloft/core/fatal.h"
#include "penloft/core/model/clock.h"
#include "penloft/core/model/cursor.h"
#include "penloft/core/model/node_reader.h"
#include "penloft/core/model/tree_queries.h"
#include "penloft/core/session/state_changes.h"
#include "vorn/doc/doc_versions.h"

namespace penloft::core {

namespace {

std::optional<CaretPosition> start_caret(const Projection& projection, std::optional<uint64_t> position) {
    return resolve_position(projection, std::min(position.value_or(0), projection.len), true);
}

}  // namespace

std::optional<CaretPosition> resolve_position(const Projection& projection, uint64_t position,
                                              bool forward) {
    if (auto found = cursor::position_of(projection, position, forward)) return found;
    if (auto found = cursor::position_of(projection, position, true)) return found;
    return cursor::position_of(projection, position, false);
}

Session::Session(Peer peer, Document document, bool anchors_left_out,
                 std::optional<CaretPosition> caret, std::optional<Selection> selection)
    : peer_(std::move(peer)),
      document_(std::move(document)),
      caret_(std::move(caret)),
      selection_(selection),
      state_changes_(std::make_unique<StateChanges>(peer_.doc())),
      undo_(undo_setup(peer_.doc())),
      base_version_(peer_.doc().state_frontiers()),
      created_at_(clock::now()) {
    comment_upkeep_.reset(document_, anchors_left_out);
}

Session::Session(Session&&) noexcept = default;
Session& Session::operator=(Session&&) noexcept = default;
Session::~Session() = default;

Session Session::from_document(Document document, const AlongsidePeer& alongside) {
    const bool kept = reads_back_as_written(document);
    std::shared_ptr<Projection> projection;
    const auto project = [&] {
        projection =
            std::make_shared<Projection>(Projection::build(document.root, document.configuration));
    };
    // The peer takes most of an opening: what needs only the tree is made meanwhile, and both
    // threads only read the document.
    std::thread beside;
    if (kept && alongside) {
        beside = std::thread([&] {
            project();
            alongside(document, *projection);
        });
    }
    auto peer = Peer::from_document(document, clock::new_peer_id());
    if (beside.joinable()) beside.join();
    if (!peer) fatal("a core document loads into a peer");
    // Otherwise the peer first: the projection would be held through the commit of the whole
    // document, the peak of the opening.
    if (!projection) project();
    auto caret = start_caret(*projection, 0);
    if (kept) {
        Session session(std::move(*peer), std::move(document), false, std::move(caret),
                        std::nullopt);
        // The session holds the very document the caret was placed in: its view needs the
        // projection next, which a large document should not pay for twice.
        session.projection_cache_ = std::move(projection);
        ++session.projection_builds_;
        return session;
    }
    bool anchors_left_out = false;
    auto read = read_document(*peer, anchors_left_out);
    if (!read) fatal("a loaded peer holds its document");
    return Session(std::move(*peer), std::move(*read), anchors_left_out, std::move(caret),
                   std::nullopt);
}

Result<Session> Session::open(vorn::ByteSpan bytes, const std::optional<vorn::Frontiers>& version,
                              std::optional<uint64_t> caret, std::optional<Selection> selection) {
    Peer peer = TRY(Peer::open(bytes, clock::new_peer_id()));
    if (version) {
        if (!peer.doc().frontiers_to_vv(*version)) return std::unexpected(Error::Unreachable{});
        TRY(vorn::checkout_for_editing(peer.doc(), *version, clock::new_peer_id()));
    }
    bool anchors_left_out = false;
    Document document = TRY(read_document_and_index(peer, anchors_left_out));
    return from_read(std::move(peer), std::move(document), anchors_left_out, caret, selection);
}

Session Session::from_peer(Peer peer, Document document, std::optional<uint64_t> caret,
                           std::optional<Selection> selection) {
    return from_read(std::move(peer), std::move(document), true, caret, selection);
}

Session Session::from_read(Peer peer, Document document, bool anchors_left_out,
                           std::optional<uint64_t> caret, std::optional<Selection> selection) {
    auto projection =
        std::make_shared<Projection>(Projection::build(document.root, document.configuration));
    auto position = start_caret(*projection, caret);
    Session session(std::move(peer), std::move(document), anchors_left_out, std::move(position),
                    selection);
    // The view's first look at the document needs it next.
    session.projection_cache_ = std::move(projection);
    ++session.projection_builds_;
    return session;
}

Session Session::new_document() {
    Document document{SeqNode{clock::new_ulid(), {TextNode{clock::new_ulid(), Rope()}}}, {}, {}, {}, {}};
    const Projection projection = Projection::build(document.root, document.configuration);
    auto caret = start_caret(projection, 0);
    return Session(Peer::create(clock::new_peer_id()), std::move(document), false, std::move(caret),
                   std::nullopt);
}

std::shared_ptr<const Projection> Session::projection() const {
    if (!projection_cache_) {
        // Not const itself, so that the text-edit upkeep may patch it when no view holds it.
        projection_cache_ = std::make_shared<Projection>(
            Projection::build(document_.root, document_.configuration));
        ++projection_builds_;
    }
    return projection_cache_;
}

Result<void> Session::catch_up_with_peer() {
    if (patch_changed_state()) return {};
    return read_document_anew();
}

Result<void> Session::read_document_anew() {
    bool anchors_left_out = false;
    document_ = TRY(read_document(peer_, anchors_left_out));
    comment_upkeep_.reset(document_, anchors_left_out);
    projection_cache_.reset();
    node_paths_found_.clear();
    return {};
}

void Session::refresh_projection() {
    if (!catch_up_with_peer()) fatal("a loaded peer holds its document");
    state_changes_->clear();
    ++revision_;
    edit_log_.clear();
    edit_log_base_ = revision_;
}

std::optional<std::vector<size_t>> Session::node_path(const Ulid& node) const {
    // A step looks up the same few nodes again and again, each by a walk of the whole document
    // when its path is not known.
    constexpr size_t paths_kept = 16;
    for (auto known = node_paths_found_.rbegin(); known != node_paths_found_.rend(); ++known) {
        if (known->node != node) continue;
        // The whole path must still lead somewhere: a node may come to hold one of its own id.
        const DocNode* current = &document_.root;
        for (const size_t index : known->path) {
            const auto* children = current->children();
            if (!children || index >= children->size()) {
                current = nullptr;
                break;
            }
            current = &(*children)[index];
        }
        if (!current || current->id() != node) {
            node_paths_found_.erase(std::next(known).base());
            break;
        }
        return known->path;
    }
    // Depth first with an explicit stack of (node, next child index); each child is looked at
    // before it is entered, and only nodes with children are entered.
    std::vector<size_t> path;
    if (document_.root.id() != node) {
        std::vector<const std::vector<DocNode>*> stack;
        if (const auto* top = document_.root.children()) stack.push_back(top);
        path.push_back(0);
        bool found = false;
        while (!stack.empty() && !found) {
            const std::vector<DocNode>& children = *stack.back();
            size_t& index = path.back();
            for (; index < children.size(); ++index) {
                if (children[index].id() == node) {
                    found = true;
                    break;
                }
                if (const auto* inner = children[index].children(); inner && !inner->empty()) {
                    stack.push_back(inner);
                    path.push_back(0);
                    break;
                }
            }
            if (found || stack.back() != &children) continue;
            stack.pop_back();
            path.pop_back();
            if (!path.empty()) ++path.back();
        }
        if (!found) return std::nullopt;
    }
    if (node_paths_found_.size() == paths_kept) node_paths_found_.erase(node_paths_found_.begin());
    node_paths_found_.push_back({node, path});
    return path;
}

std::vector<Ulid> Session::enclosing_alts(const Ulid& node) const {
    std::vector<Ulid> alts;
    const auto path = node_path(node);
    if (!path) return alts;
    const DocNode* current = &document_.root;
    for (const size_t index : *path) {
        const auto* children = current->children();
        if (!children || index >= children->size()) break;
        if (current->get<AltNode>()) alts.push_back(current->id());
        current = &(*children)[index];
    }
    return alts;
}

std::vector<Ulid> Session::alt_ids() const {
    UlidSet alts;
    collect_alts(document_.root, alts);
    return {alts.begin(), alts.end()};
}

}  // namespace penloft::core
