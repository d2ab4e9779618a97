// IdMap: the link between the id texts a JSON document file names things by ("root", "t1")
// and the ULIDs of the document read from it, so that a saved document keeps its id texts and
// names what was made since by its ULID text. Plain value; not shared between threads.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "penloft/core/model/ulid.h"

namespace penloft::core::file {

class IdMap {
public:
    // The text's ULID; a text met for the first time gets a new ULID from the clock, entered
    // both ways.
    Ulid ulid_for(std::string_view text);
    // The ULID's id text: the one it was read or carried under, else its ULID text.
    std::string text_for(const Ulid& id) const;
    // `to` takes the id text of `from`, which keeps it too; nothing when `from` has none.
    void carry(const Ulid& to, const Ulid& from);

    // Whether the ULID has an id text of its own.
    bool knows(const Ulid& id) const { return texts_.contains(id); }
    bool empty() const { return texts_.empty(); }
    bool operator==(const IdMap&) const = default;

private:
    std::unordered_map<std::string, Ulid> ulids_;
    std::unordered_map<Ulid, std::string, UlidHash> texts_;
};

}  // namespace penloft::core::file
