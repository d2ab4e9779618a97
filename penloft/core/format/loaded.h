// Loaded: what a JSON document file is read into and written from: the document, the id map
// of its id texts, its starred configurations and its checkpoint history. Plain value.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "penloft/core/format/id_map.h"
#include "penloft/core/model/document.h"

namespace penloft::core::file {

struct Starred {
    // Kept as read and written back unchanged; never through the id map.
    std::string id;
    std::optional<std::string> name;
    AltConfiguration configuration;
    bool operator==(const Starred&) const = default;
};

struct LoadedCheckpoint {
    Ulid id;
    // The checkpoint this one was made from.
    std::optional<Ulid> parent;
    UtcTime at;
    std::optional<std::string> name;
    std::string excerpt;
    bool auto_made = false;
    // Only the tree and the configuration count; comments, anchors and marks stay empty.
    Document state;
    bool operator==(const LoadedCheckpoint&) const = default;
};

struct LoadedHistory {
    // The checkpoint the document stands at.
    std::optional<Ulid> current;
    std::vector<LoadedCheckpoint> checkpoints;
    bool operator==(const LoadedHistory&) const = default;
};

struct Loaded {
    Document document;
    IdMap ids;
    std::vector<Starred> starred;
    std::optional<LoadedHistory> history;
    // Comments that no text anchors. A document read from an engine leaves such comments out,
    // so an opened file keeps them here and its writers put them back.
    std::map<Ulid, Comment> unanchored_comments = {};
    bool operator==(const Loaded&) const = default;
};

// Moves the comments of `loaded.document` that no anchor names into `unanchored_comments`.
void set_apart_unanchored(Loaded& loaded);
// The comments a file holds: the document's, and the unanchored ones it does not hold itself.
std::map<Ulid, Comment> all_comments(const Loaded& loaded);

}  // namespace penloft::core::file
