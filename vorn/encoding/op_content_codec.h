// Turning a change block's op values into op contents, by the type of the op's container, and
// refusing every pairing a block may not hold. Called once per op by the block decoder.
// Functions keep no state; the arena locks itself.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "vorn/columnar/rows.h"
#include "vorn/common/arena.h"
#include "vorn/common/container_id.h"
#include "vorn/common/errors.h"
#include "vorn/common/ids.h"
#include "vorn/common/internal_string.h"
#include "vorn/common/op.h"
#include "vorn/common/result.h"
#include "vorn/encoding/op_value.h"
#include "vorn/fractional_index/fractional_index.h"

namespace vorn {

// The block's delete rows, one taken by each deleting op in op order.
class DeleteStartCursor {
public:
    explicit DeleteStartCursor(std::span<const columnar::DeleteStartRow> rows) : rows_(rows) {}
    std::optional<columnar::DeleteStartRow> take() {
        if (next_ == rows_.size()) return std::nullopt;
        return rows_[next_++];
    }

private:
    std::span<const columnar::DeleteStartRow> rows_;
    size_t next_ = 0;
};

// The tables of one block that op values refer to by index.
struct BlockTables {
    std::span<const PeerID> peers;
    std::span<const InternalString> keys;
    std::span<const FractionalIndex> positions;
};

// Inserted values and text go into `arena`. A kind the container's type does not take, an
// index outside its table or no delete row left is DecodeDataCorruptionError.
[[nodiscard]] Result<OpContent, VornError> op_content_from_value(
    const ContainerID& container, OpValue value, DeleteStartCursor& deletes, SharedArena& arena,
    const BlockTables& tables, int32_t prop, ID op_id);

}  // namespace vorn
