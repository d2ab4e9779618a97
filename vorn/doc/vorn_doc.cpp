/*
 * Builds a document's record and governs its handles, its transactions and its peer. The handles
 * share one record by reference count, and the handle that drops the last reference commits what
 * is still open before letting go. Edits enter through a transaction, which is refused while the
 * document is detached unless detached editing is on. Where several locks are needed they are
 * taken one after another, not nested, so that the order transaction slot, op log, state holds.
 */
#include "vorn/doc/vorn_doc.h"

#include <cerrno>
#include <fstream>

#include <sys/random.h>

#include "vorn/common/fatal.h"
#include "vorn/doc/document_record.h"
#include "vorn/doc/commit.h"

namespace vorn {

namespace {

// The peer with all bits set, which renew_peer_id never picks.
constexpr PeerID kReservedPeer = ~PeerID{0};

}  // namespace

uint64_t random_peer_bits() {
    uint64_t out = 0;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&out);
    size_t filled = 0;
    while (filled < sizeof out) {
        // The call may deliver fewer bytes than asked for, so each round goes on behind those
        // already filled. An interrupted call is tried again; any other error leaves the loop for
        // the fallback below.
        const ssize_t got = getrandom(bytes + filled, sizeof out - filled, 0);
        if (got > 0) {
            filled += static_cast<size_t>(got);
        } else if (got < 0 && errno != EINTR) {
            break;
        }
    }
    if (filled == sizeof out) return out;
    // The older interface, for kernels without the system call.
    std::ifstream urandom("/dev/urandom", std::ios::binary);
    // Overwrites all 8 bytes, including those a broken-off loop had filled.
    if (urandom.read(reinterpret_cast<char*>(&out), sizeof out)) return out;
    fatal("the system random source failed");
}

bool VornDoc::is_detached() const { return record_->detached.load(); }

bool VornDoc::auto_commit() const { return record_->auto_commit.load(); }

VornDoc VornDoc::new_doc() {
    // The order matters: the arena and the configuration go into both the op log and the state,
    // and the peer cell must exist before the state that shares it.
    auto record = std::make_shared<DocumentRecord>();
    record->arena = std::make_shared<SharedArena>();
    record->config = DocConfig::new_default();
    record->op_log =
        std::make_shared<VornMutex<OpLog>>(LockKind::OpLog, record->arena, record->config);
    record->local_op_count = (*record->op_log->lock()).op_count_cell();
    record->txn = std::make_shared<TxnSlot>(LockKind::Txn);
    record->peer = std::make_shared<std::atomic<PeerID>>(random_peer_bits());
    record->state = std::make_shared<VornMutex<DocState>>(LockKind::State, record->arena,
                                                          record->config, record->peer);
    record->observer = std::make_shared<EventObserver>(record->arena);
    record->diff_calculator = std::make_shared<VornMutex<DiffCalculator>>(
        LockKind::DiffCalculator, DiffCalculator::RetainMode::Reusable);
    return VornDoc(std::move(record));
}

VornDoc& VornDoc::operator=(const VornDoc& other) {
    // Without this check a self-assignment would drop the record before copying it.
    if (this != &other) {
        release();
        record_ = other.record_;
    }
    return *this;
}

VornDoc& VornDoc::operator=(VornDoc&& other) noexcept {
    if (this != &other) {
        release();
        record_ = std::move(other.record_);
    }
    return *this;
}

VornDoc::~VornDoc() {
    release();
}

void VornDoc::release() {
    if (!record_) return;
    // Transactions and the state hold the record weakly, so the count is the handles'.
    if (record_.use_count() == 1) {
        // The commit works through this handle, so record_ must still be set. The outcome holds
        // the transaction lock and ends with this block, which unlocks the slot before the reset
        // below can free it.
        CommitOutcome outcome = commit_internal(*this, CommitOptions{}, true);
        if (!outcome.txn_lock) fatal("the commit should hand back the transaction lock");
    }
    record_.reset();
}

namespace {

Result<void, VornError> check_editable(const DocumentRecord& record) {
    if (record.detached.load() && !record.config.detached_editing->load())
        return std::unexpected(VornError::TransactionError{
            "VornDoc is in readonly detached mode. To make it writable in detached mode, call "
            "`set_detached_editing(true)`."});
    return {};
}

}  // namespace

Result<Transaction, VornError> VornDoc::txn_with_origin(std::string_view origin) const {
    TRY(check_editable(*record_));
    return Transaction::open(record_, origin);
}

Result<void, VornError> VornDoc::reopen_txn(Transaction& txn, std::string_view origin) const {
    TRY(check_editable(*record_));
    return txn.reopen(record_, origin);
}

uint64_t VornDoc::pending_txn_len() const {
    auto slot = record_->txn->lock();
    if (!*slot) return 0;
    // The counters bound a half-open range: start 10 and next 13 make 3 atoms.
    const int64_t len = int64_t{(*slot)->next_counter()} - int64_t{(*slot)->start_counter()};
    return static_cast<uint64_t>(len);
}

void VornDoc::set_txn_options(const CommitOptions& options) const {
    auto slot = record_->txn->lock();
    if (*slot) (*slot)->set_options(options);
}

Frontiers VornDoc::state_frontiers() const {
    return record_->state->lock()->frontiers();
}

Frontiers VornDoc::oplog_frontiers() const {
    return record_->op_log->lock()->frontiers();
}

PeerID VornDoc::peer_id() const {
    // The peer cell is atomic, but set_peer_id stores it under the state's lock, so this read
    // waits for a change in progress there.
    auto state = record_->state->lock();
    return record_->peer->load();
}

Frontiers VornDoc::shallow_start_frontiers() const {
    return record_->op_log->lock()->dag().shallow_root_frontiers();
}

std::vector<StateEvent> drop_pending_events(VornMutex<DocState>& state) {
    auto guard = state.lock();
    // A state that is not recording is left alone and gives an empty list.
    if (!guard->recorder().recording()) return {};
    return guard->take_events();
}

void VornDoc::renew_peer_id() const {
    PeerID peer = random_peer_bits();
    while (peer == kReservedPeer)
        peer = random_peer_bits();
    // A refusal is fatal here, so without automatic commit no transaction may be open when this is
    // called.
    if (Result<void, VornError> set = set_peer_id(peer); !set) fatal(set.error().message());
}

Result<void, VornError> VornDoc::set_peer_id(PeerID peer) const {
    // The op log's lock ends with this statement, before the state's is taken. The counter is the
    // one the peer's next op would get, 0 for a peer the log does not know.
    const Counter counter = record_->op_log->lock()->vv().get_or_zero(peer);
    bool in_txn = false;
    {
        // The check and the store share one hold of the state's lock, so a refused call leaves the
        // old peer in place.
        auto state = record_->state->lock();
        in_txn = state->is_in_txn();
        if (in_txn && !record_->auto_commit.load()) {
            return std::unexpected(
                VornError::TransactionError{"Cannot change peer id during transaction"});
        }
        record_->peer->store(peer);
    }
    // Runs after the state's lock is gone, because the commit takes the transaction slot, which
    // comes before the state in the lock order.
    if (in_txn) {
        CommitOutcome outcome = commit_internal(*this, CommitOptions{}, true);
        if (!outcome.txn_lock) fatal("the commit should hand back the transaction lock");
        // The slot is given up before the next transaction is opened, as locking it again on this
        // thread would be fatal. What the commit carried over goes into that transaction.
        outcome.txn_lock->release();
        renew_auto_commit_txn(*this, std::move(outcome.carried));
    }
    // No lock is held: a subscriber may read the document.
    record_->peer_changes->emit(SingleKey{}, ID{peer, counter});
    return {};
}

}  // namespace vorn
