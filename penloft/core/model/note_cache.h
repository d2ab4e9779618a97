// The move, fork and repair notes in nodes' meta maps, each parsed once for as long as its text
// stays the same: an undo reads every holder's notes, and few of them change between two undos.
// Used on the peer's thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "penloft/core/model/moves.h"
#include "vorn/common/ids.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/value.h"
#include "vorn/handler/handler.h"

namespace penloft::core {

enum class NoteKind : uint8_t { move, fork, repair };

struct ReadNote {
    NoteKind kind;
    // Valid until the cache reads the same holder's notes again.
    const MoveNote* note;
};

class NoteCache {
public:
    // The readable notes in `meta`, `holder`'s meta map, in the map's order; valid until the
    // cache reads the same holder's notes again. A map unchanged since the last read is not
    // read again, and a note whose text equals the one last read under its key is not parsed
    // again.
    const std::vector<ReadNote>& notes_of(vorn::TreeID holder, const vorn::MapHandler& meta);

private:
    struct Parsed {
        // The entry the note was read from: it shares the text, which makes comparing cheap.
        vorn::VornValue text;
        NoteKind kind;
        std::optional<MoveNote> note;
        uint64_t read_in = 0;
    };
    struct Holder {
        vorn::HashMap<std::string, Parsed> parsed;
        std::vector<ReadNote> notes;
        // The map's content stamp when `notes` were read, if it had one.
        std::optional<uint64_t> stamp;
    };
    void read(Holder& known, const vorn::VornValue& meta);

    vorn::HashMap<vorn::TreeID, Holder> holders_;
    uint64_t reads_ = 0;
};

}  // namespace penloft::core
