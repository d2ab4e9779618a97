// Reading one node of a peer's tree the way the whole document is read, for callers that patch
// a document already read instead of reading it all again. Main thread only, as the peer.
#pragma once

#include "penloft/core/model/peer.h"

namespace penloft::core {

// The node as Peer::document() reads it, a seq or an alt without its children; a text's marks
// go into `marks` and, when given, its comment anchors into `anchors`.
[[nodiscard]] Result<DocNode> read_node_alone(const Peer& peer, vorn::TreeID node, MarksMap& marks,
                                              AnchorsMap* anchors);

// The comment's entry as Peer::document() reads it; none when it is missing or does not read.
std::optional<Comment> read_comment_alone(const Peer& peer, const Ulid& comment);

// Peer::document(), and whether it left out anchors that name no readable comment: a document
// patched later must then read its comments whole, since such a comment may come to read.
[[nodiscard]] Result<Document> read_document(const Peer& peer, bool& anchors_left_out);

// Whether read_document gives `document` back unchanged from a peer it was just written into
// (Peer::from_document), so that the read can be left out: no alts, comments or anchors, every
// marker as the read makes it, and marks on the document's texts only, within them.
bool reads_back_as_written(const Document& document);

// read_document, whose read also builds the peer's node index, so that the first edit or import
// after an open reads no node again.
[[nodiscard]] Result<Document> read_document_and_index(Peer& peer, bool& anchors_left_out);

}  // namespace penloft::core
