// A document's outline: its headings, paragraphs, lists, list items, choice points and takes
// as a flat list of entries in document order, and the two lookups over such a list. Pure
// functions of the document; they only read it. Any thread, though the panes call them on the
// main one.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "penloft/core/model/document.h"
#include "penloft/core/model/ulid.h"
#include "penloft/shared/outline/entry.h"
#include "penloft/shared/outline/id_lookup.h"
#include "penloft/shared/outline/node_lookup.h"

namespace penloft::shared::outline {

struct Lookups {
    NodeLookup by_node;
    IdLookup by_id;
};

// Built anew from the document on every call; an empty document gives none. Item depths
// outside 1 to 9 count as the nearest of them.
std::vector<OutlineEntry> entries(const core::Document& document);

// Indices into `entries`; a later entry wins a key both hold.
Lookups lookups(std::span<const OutlineEntry> entries);

// A document's entries with their lookups, made together.
struct EntriesWithLookups {
    std::vector<OutlineEntry> entries;
    Lookups lookups;
};
EntriesWithLookups entries_with_lookups(const core::Document& document);

}  // namespace penloft::shared::outline
