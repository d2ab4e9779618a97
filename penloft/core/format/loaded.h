// Loaded: what a JSON document file is read into and written from: the document, the id map
// of its id texts, its starred configurations and its checkpoint history. Plain value.
#pragma once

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
    bool operator==(const Loaded&) const = default;
};

}  // namespace penloft::core::file
