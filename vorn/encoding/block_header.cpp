// The outer frame of a block and its header section.
#include <string>

#include "vorn/columnar/bool_rle.h"
#include "vorn/columnar/delta_of_delta.h"
#include "vorn/columnar/rle.h"
#include "vorn/common/leb128.h"
#include "vorn/encoding/change_block.h"

namespace vorn {

namespace {

using columnar::ColumnarError;

std::unexpected<VornError> fail(std::string_view reason) {
    return std::unexpected(block_error(reason));
}

// The text follows "Decode block error" without a colon, unlike the texts made by fail, so the two
// helpers are not interchangeable for a caller that compares messages.
std::unexpected<VornError> leb128_failure(SerialErrorKind kind) {
    return std::unexpected<VornError>(
        VornError::DecodeError{"Decode block error " + std::string(leb128_error_text(kind))});
}

Result<uint64_t, VornError> read_header_leb128(ByteReader& in) {
    const auto value = read_leb128_u64(in);
    if (!value) return leb128_failure(value.error());
    return *value;
}

// The peer table and the change lengths, from the front of the header section.
struct HeaderReader {
    // One cursor serves both methods: peers() has to run before lengths(), and what is left
    // afterwards is where the dependency columns begin.
    ByteReader in;
    uint32_t n;

    Result<std::vector<PeerID>, VornError> peers() {
        const uint64_t count = TRY(read_header_leb128(in));
        // With any of the top three bits set, 8 * count would wrap: a count of 2^61 would ask for
        // 0 bytes and pass the size check below.
        if ((count >> 61) != 0) return fail("peer length overflow");
        // An empty table is refused because the block's own peer is entry 0. The size check also
        // bounds the reserve and guarantees that every take(8) in the loop succeeds, which is why
        // its result is used unchecked.
        if (count == 0 || in.remaining() < 8 * count) return fail("invalid peer table");
        std::vector<PeerID> peers;
        peers.reserve(count);
        for (uint64_t i = 0; i < count; ++i) {
            const ByteSpan bytes = *in.take(8);
            PeerID peer = 0;
            // Going from the highest byte down reads the id as little-endian: bytes 01 02 followed
            // by six zeros give 0x0201.
            for (int b = 7; b >= 0; --b)
                peer = (peer << 8) | bytes[b];
            peers.push_back(peer);
        }
        return peers;
    }

    // The first n - 1 lengths; each takes at least one byte, so the list grows only with input.
    Result<std::vector<Counter>, VornError> lengths(uint32_t counter_len) {
        std::vector<Counter> lengths;
        Counter sum = 0;
        // With one change the loop does not run, and that change's length is the whole
        // counter_len.
        for (uint32_t i = 0; i + 1 < n; ++i) {
            const auto len = static_cast<Counter>(TRY(read_header_leb128(in)));
            if (__builtin_add_overflow(sum, len, &sum)) return fail("counter length overflow");
            lengths.push_back(len);
        }
        Counter last;
        // The last length is not stored but derived: a counter_len of 10 with stored lengths 3 and
        // 4 leaves 3.
        if (__builtin_sub_overflow(static_cast<Counter>(counter_len), sum, &last)) {
            return fail("invalid counter length");
        }
        lengths.push_back(last);
        return lengths;
    }
};

}  // namespace

Result<EncodedBlock, BlockParseError> decode_block_sections(ByteSpan bytes) {
    ByteReader in(bytes);
    EncodedBlock block;
    // The order of this list is the wire order of the numbers, and the section list below
    // continues it, so reordering either one changes the format that is read.
    for (uint32_t* number : {&block.counter_start, &block.counter_len, &block.lamport_start,
                             &block.lamport_len, &block.n_changes}) {
        const auto value = read_leb128_u32(in);
        if (!value) return std::unexpected(block_parse_error(value.error()));
        *number = *value;
    }
    for (ByteSpan* section :
         {&block.header, &block.change_meta, &block.cids, &block.keys, &block.positions, &block.ops,
          &block.delete_id_starts, &block.values}) {
        const auto value = read_len_prefixed_bytes(in);
        if (!value) return std::unexpected(block_parse_error(value.error()));
        *section = *value;
    }
    return block;
}

Result<ChangesBlockHeader, VornError> decode_block_header(const EncodedBlock& block) {
    const uint32_t n = block.n_changes;
    // Later steps rely on at least one change: n - 1 would wrap around for zero.
    if (n == 0) return fail("empty change block");
    HeaderReader reader{ByteReader(block.header), n};
    ChangesBlockHeader header;
    header.n_changes = n;
    header.counter = static_cast<Counter>(block.counter_start);
    header.peers = TRY(reader.peers());
    header.peer = header.peers.front();
    const std::vector<Counter> lengths = TRY(reader.lengths(block.counter_len));

    // n is now bounded by the header's size: every change but the last took a byte.
    const ByteSpan dep_bytes = reader.in.rest();
    // The columns carry no offsets. Each decoder starts at the rest left by the one before it, so
    // they must be read in exactly this order.
    const auto deps_failed = [](const ColumnarError& e) {
        return std::unexpected(block_invalid_deps_error(e));
    };
    auto on_self = columnar::BoolRleDecoder(dep_bytes).take_n(n);
    if (!on_self) return deps_failed(on_self.error());
    auto dep_lens = columnar::RleDecoder<uint64_t>(on_self->rest).take_n(n);
    if (!dep_lens) return deps_failed(dep_lens.error());
    uint64_t other_deps = 0;
    for (const uint64_t len : dep_lens->values) {
        // A wrapped sum would make the two dependency columns shorter than the lengths claim, and
        // the loop below would index past their ends.
        if (__builtin_add_overflow(other_deps, len, &other_deps)) return fail("invalid deps");
    }
    // Every dep counter after the first takes at least one bit of the header.
    if (other_deps > 1 && other_deps - 1 > 8 * uint64_t{dep_lens->rest.size()}) {
        // A run-length column can state a huge count in a few bytes, so the total is bounded
        // before take_n expands it. With 2 bytes left, at most 17 dependencies pass.
        return fail("invalid deps");
    }
    auto dep_peers = columnar::RleDecoder<uint64_t>(dep_lens->rest).take_n(other_deps);
    if (!dep_peers) return deps_failed(dep_peers.error());
    auto dod = columnar::DeltaOfDeltaDecoder::create(dep_peers->rest);
    if (!dod) return deps_failed(dod.error());
    auto dep_counters = dod->take_n(other_deps);
    if (!dep_counters) return deps_failed(dep_counters.error());

    header.deps.reserve(n);
    header.counters.reserve(size_t{n} + 1);
    Counter c = header.counter;
    // Runs on across changes, because the dependencies of all changes lie back to back in the two
    // columns: lengths 2, 0, 1 give entries 0 and 1 to the first change and entry 2 to the third.
    size_t next_dep = 0;
    for (uint32_t i = 0; i < n; ++i) {
        header.counters.push_back(c);
        std::vector<ID> deps;
        if (on_self->values[i]) {
            Counter before;
            // A change starting at counter 5 depends on counter 4 of the same peer. The
            // subtraction fails just for the smallest Counter value.
            if (__builtin_sub_overflow(c, 1, &before)) return fail("invalid self dependency");
            deps.push_back({header.peer, before});
        }
        for (uint64_t d = 0; d < dep_lens->values[i]; ++d, ++next_dep) {
            const uint64_t peer_idx = dep_peers->values[next_dep];
            if (peer_idx >= header.peers.size()) return fail("invalid peer index");
            deps.push_back(
                {header.peers[peer_idx], static_cast<Counter>(dep_counters->values[next_dep])});
        }
        header.deps.push_back(Frontiers::from_ids(std::move(deps)));
        // Steps to the first counter of the next change: a start of 10 with lengths 3 and 4 gives
        // 10, then 13, then 17.
        if (__builtin_add_overflow(c, lengths[i], &c)) return fail("counter overflow");
    }
    Counter end;
    if (__builtin_add_overflow(header.counter, static_cast<Counter>(block.counter_len), &end)) {
        return fail("counter overflow");
    }
    // This closing entry makes counters one longer than n, so change i covers counters[i] up to
    // but not including counters[i + 1]. It equals c after the loop, since the last length was
    // derived from the same counter_len.
    header.counters.push_back(end);

    auto lamport_dod = columnar::DeltaOfDeltaDecoder::create(dep_counters->rest);
    if (!lamport_dod) return std::unexpected(block_invalid_lamport_error(lamport_dod.error()));
    // The stream holds one lamport fewer than there are changes; for a single change it yields
    // none, and the value pushed at the end is the sole entry.
    auto lamports = lamport_dod->take_n(n - 1);
    if (!lamports) return std::unexpected(block_invalid_lamport_error(lamports.error()));
    header.lamports = std::move(lamports->values);
    // The first change's lamport is lamport_start; a stream that says otherwise could not be
    // written again.
    if (n > 1 && header.lamports.front() != block.lamport_start) return fail("invalid lamport");
    // The last lamport follows from the totals: lamport_start 100, lamport_len 12 and a last
    // length of 5 give 107.
    Lamport last;
    if (__builtin_add_overflow(block.lamport_start, block.lamport_len, &last) ||
        __builtin_sub_overflow(last, static_cast<Lamport>(lengths.back()), &last)) {
        return fail("invalid lamport");
    }
    header.lamports.push_back(last);
    return header;
}

Result<ChangesBlockHeader, VornError> decode_block_header_bytes(ByteSpan bytes) {
    const auto block = decode_block_sections(bytes);
    if (!block) {
        return std::unexpected<VornError>(
            VornError::DecodeError{"Decode block error " + std::string(message(block.error()))});
    }
    return decode_block_header(*block);
}

}  // namespace vorn
