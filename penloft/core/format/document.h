// The Read chunk's payload: a whole Document (its tree with every take, the takes in use, the
// marks, the comments and their anchors) in thirteen sections, each a block, so that a reader
// rebuilds the document without the engine or the history. Pure functions, any thread.
//
//    1 kinds           one byte per node in pre-order: 0 text, 1 seq, 2 alt, 3 para or item,
//                      4 break, 0x10 + level a section
//    2 child counts    varint per seq and alt
//    3 ids             16 bytes per node
//    4 text lengths    varint UTF-8 byte length per text
//    5 prose           the texts, concatenated
//    6 alt strings     per alt: name (optional string), label count, labels (optional strings)
//    7 configuration   count; per pair: alt index delta, take index - alt index
//    8 comment ids     count; ids ascending
//    9 authors         count; per author: kind byte (0 person, 1 agent), name (str)
//   10 comments        per comment id: 0, or 1, author, time (base 0), body, replies (id,
//                      author, time, body), resolution (0, or 1, author, time); reply and
//                      resolution times are based on the comment's whole milliseconds
//   11 comment ranges  node count; per node: index delta, count; per range: comment position,
//                      start, length
//   12 marks           node count; per node: index delta, count; per range: mark, start, length
//   13 items           count; per item: index delta, byte (depth | 0x10 when ordered)
//
// A node index is the node's position in the pre-order walk; the root is 0. Sections 12 and
// 13 may be missing from the end. Marks and anchors count characters; text lengths bytes.
#pragma once

#include "penloft/core/format/codec.h"
#include "penloft/core/model/document.h"
#include "penloft/core/model/errors.h"

namespace penloft::core::format::document {

namespace reason {
inline constexpr Reason prose_not_utf8 = "the prose is not UTF-8";
inline constexpr Reason unknown_item = "an item's byte is not one this reader knows";
inline constexpr Reason item_twice = "two items name the same node";
inline constexpr Reason index_overflows = "a node index overflows";
inline constexpr Reason ids_not_sixteen = "the ids are not sixteen bytes each";
inline constexpr Reason too_deep = "the tree is deeper than a penloft nests";
inline constexpr Reason fewer_ids = "there are fewer ids than nodes";
inline constexpr Reason id_twice = "two nodes have the same id";
inline constexpr Reason unknown_kind = "a node's kind is not one this reader knows";
inline constexpr Reason text_past_prose = "a text is longer than the prose";
inline constexpr Reason text_not_on_boundary = "a text ends inside a character or past the prose";
inline constexpr Reason more_after_root = "there is more after the root than the root holds";
inline constexpr Reason item_not_on_para = "an item is on a node that is not a paragraph break";
inline constexpr Reason index_past_last = "a node index is past the last node";
inline constexpr Reason author_not_listed = "a comment names an author that is not listed";
inline constexpr Reason unknown_author_kind = "an author is neither a person nor an agent";
inline constexpr Reason anchors_not_on_text = "comment ranges are on a node that is not a text";
inline constexpr Reason comment_not_listed = "a range names a comment that is not listed";
inline constexpr Reason marks_not_on_text = "marks are on a node that is not a text";
inline constexpr Reason range_overflows = "a range overflows";
}  // namespace reason

// Nodes deeper below the root are refused; the root is depth 0. As deep as the model holds a
// document, so that the reader takes every document the writer is given.
inline constexpr size_t max_depth = Error::max_depth;

// Relies on the model's invariants: unique ids, section levels 1 to 6, item depths 1 to 9.
Bytes encode(const Document& doc);

// The document, or the first reason it cannot be. Never reserves room from a count it reads.
// Node ids must be unique, as the model and the writer take them to be.
Decoded<Document> decode(ByteSpan payload);

}  // namespace penloft::core::format::document
