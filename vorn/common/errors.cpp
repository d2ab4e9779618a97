/*
 * Turns the engine's error values into text, and engine errors into the errors that exports
 * report. Each message() visits the variant inside its error and picks the sentence for the
 * alternative held there, filling in payload fields where the sentence has room for them. The
 * debug_fmt overloads visit the same variants but print the alternative's name and its fields
 * through the debug builders. A tree error inside a VornError goes through both routes nested,
 * with its own text placed inside the outer one. The conversions at the end build on this: an
 * engine error with no direct counterpart among the export errors is reduced to its message()
 * text.
 */
#include "vorn/common/errors.h"

#include <fmt/format.h>

#include "vorn/common/fatal.h"
#include "vorn/common/overloaded.h"

namespace vorn {

// The sentence depends only on the alternative and its payload. Node ids are embedded in their
// debug form with default options, so the text stays the same even when the surrounding error is
// being printed in alternate or hexadecimal mode.
std::string VornTreeError::message() const {
    // std::visit requires every handler to return the same type. Handlers that return a bare
    // literal therefore spell out std::string, since they would otherwise be deduced as const
    // char* and the visit would not compile; those ending in fmt::format already return
    // std::string. There is no catch-all handler, so an alternative added to Variant without a
    // sentence here is a compile error and cannot slip through silently.
    return std::visit(
        Overloaded{
            [](const CyclicMoveError&) -> std::string {
                return "`Cycle move` occurs when moving tree nodes.";
            },
            [](const InvalidParent&) -> std::string { return "The provided parent id is invalid"; },
            [](const TreeNodeParentNotFound& e) {
                return fmt::format("The parent of tree node is not found {}", debug(e.id));
            },
            [](const TreeNodeNotExist& e) {
                return fmt::format("TreeID {} doesn't exist", debug(e.id));
            },
            [](const IndexOutOfBound& e) {
                // The arguments run index first, then length, the reverse of the struct's field
                // order. With len 3 and index 5 the text is "The index(5) should be <= the length
                // of children (3)". The wording admits an index equal to the length, the position
                // just past the last child.
                return fmt::format("The index({}) should be <= the length of children ({})",
                                   e.index, e.len);
            },
            [](const FractionalIndexNotEnabled&) -> std::string {
                // Adjacent literals are joined with nothing between them, so a piece that breaks
                // between words has to keep its trailing space. The same holds for the other split
                // sentences below.
                return "Fractional index is not enabled, you should enable it first by "
                       "`VornTree::set_enable_fractional_index`";
            },
            [](const TreeNodeDeletedOrNotExist& e) {
                return fmt::format("TreeID {} is deleted or does not exist", debug(e.id));
            },
        },
        value_);
}

// Works like the tree version: one handler per alternative, all returning std::string. Being a
// member, it can name the alternatives without qualification, so a name shared with another error
// class, such as FrontiersNotFound, means the one nested in VornError.
std::string VornError::message() const {
    return std::visit(
        Overloaded{
            [](const UnmatchedContext& e) {
                // The found peer fills the first placeholder and the expected one the second,
                // opposite to the order in which the struct declares them. Both have the same
                // type, so swapping them would compile and merely blame the wrong side.
                return fmt::format(
                    "Context's client_id({}) does not match Container's client_id({})", e.found,
                    e.expected);
            },
            [](const DecodeVersionVectorError&) -> std::string {
                return "Decode error: Version vector error. Please provide correct version.";
            },
            [](const DecodeError& e) { return fmt::format("Decode error: ({})", e.text); },
            [](const DecodeDataCorruptionError&) -> std::string {
                return "Decode error: The data is either corrupted or originates from an older "
                       "version that is incompatible due to a breaking change.";
            },
            [](const DecodeChecksumMismatchError&) -> std::string {
                return "Decode error: Checksum mismatch. The data is corrupted.";
            },
            [](const IncompatibleFutureEncodingError& e) {
                // The version is printed as a number between escaped quotes: version 9 gives
                // `Encoding version "9" is incompatible`.
                return fmt::format(
                    "Decode error: Encoding version \"{}\" is incompatible. Vorn's encoding is "
                    "backward compatible but not forward compatible. Please upgrade the version "
                    "of Vorn to support this version of the exported data.",
                    e.version);
            },
            [](const JsError& e) { return fmt::format("Js error ({})", e.text); },
            [](const LockError&) -> std::string {
                return "Cannot get lock or the lock is poisoned";
            },
            [](const DuplicatedTransactionError&) -> std::string {
                return "Each AppState can only have one transaction at a time";
            },
            [](const NotFoundError& e) { return fmt::format("Cannot find ({})", e.text); },
            [](const TransactionError& e) { return fmt::format("Transaction error ({})", e.text); },
            [](const OutOfBound& e) {
                // The free text in info follows the length as a sentence of its own. With pos 10,
                // len 5 and info "here" the text ends "The given pos is 10, but the length is 5.
                // here"; with an empty info it ends in the full stop and a space.
                return fmt::format(
                    "Index out of bound. The given pos is {}, but the length is {}. {}", e.pos,
                    e.len, e.info);
            },
            [](const UsedOpID& e) {
                // The id appears in its display form here, while the debug form of the same error
                // renders it through debug_fmt. The sentence ends with a space, which anyone
                // comparing or embedding the text receives too.
                return fmt::format(
                    "Every op id should be unique. ID {} has been used. You should use a new "
                    "PeerID to edit the content. ",
                    to_string(e.id));
            },
            [](const ConcurrentOpsWithSamePeerID& e) {
                return fmt::format(
                    "Concurrent ops with the same peer id is not allowed. PeerID: {}, "
                    "LastCounter: {}, CurrentCounter: {}",
                    e.peer, e.last_counter, e.current);
            },
            [](const TreeError& e) {
                // The inner error supplies its complete sentence and only a prefix is added: an
                // InvalidParent inside gives "Movable Tree Error: The provided parent id is
                // invalid". Changing a tree message therefore changes this one as well.
                return fmt::format("Movable Tree Error: {}", e.error.message());
            },
            [](const ArgErr& e) { return fmt::format("Invalid argument ({})", e.text); },
            [](const AutoCommitNotStarted&) -> std::string {
                return "Auto commit has not started. The doc is readonly when detached and "
                       "detached editing is not enabled.";
            },
            [](const StyleConfigMissing& e) {
                return fmt::format(
                    "Style configuration missing for \"({})\". Please provide the style "
                    "configuration using `configTextStyle` on your Vorn doc.",
                    debug(e.key));
            },
            [](const Unknown& e) { return fmt::format("Unknown Error ({})", e.text); },
            [](const FrontiersNotFound& e) {
                return fmt::format("The given ID ({}) is not contained by the doc",
                                   to_string(e.id));
            },
            [](const ImportWhenInTxn&) -> std::string {
                return "Cannot import when the doc is in a transaction";
            },
            [](const MisuseDetachedContainer& e) {
                return fmt::format(
                    "The given method ({}) is not allowed when the container is detached. You "
                    "should insert the container to the doc first.",
                    e.method);
            },
            [](const NotImplemented& e) { return fmt::format("Not implemented: {}", e.what); },
            [](const ReattachAttachedContainer&) -> std::string {
                return "Reattach a container that is already attached";
            },
            [](const EditWhenDetached&) -> std::string {
                return "Edit is not allowed when the doc is in the detached mode.";
            },
            [](const UndoInvalidIdSpan& e) {
                // The sentence is the same as the one for FrontiersNotFound, so the text alone
                // cannot tell the two apart. Code that has to distinguish them should use get() or
                // the debug form.
                return fmt::format("The given ID ({}) is not contained by the doc",
                                   to_string(e.id));
            },
            [](const UndoWithDifferentPeerId& e) {
                return fmt::format("PeerID cannot be changed. Expected: {}, Actual: {}", e.expected,
                                   e.actual);
            },
            [](const UndoGroupAlreadyStarted&) -> std::string {
                return "There is already an active undo group, call `group_end` first";
            },
            [](const InvalidJsonSchema&) -> std::string {
                return "There is no active undo group, call `group_start` first";
            },
            [](const UTF8InUnicodeCodePoint&) -> std::string {
                // The position kept in the payload is left out of this sentence, and likewise for
                // the UTF-16 and end-before-start cases that follow. Only the debug form shows
                // those numbers.
                return "Cannot insert or delete utf-8 in the middle of the codepoint in Unicode";
            },
            [](const UTF16InUnicodeCodePoint&) -> std::string {
                return "Cannot insert or delete utf-16 in the middle of the codepoint in Unicode";
            },
            [](const EndIndexLessThanStartIndex&) -> std::string {
                return "The end index cannot be less than the start index";
            },
            [](const InvalidRootContainerName&) -> std::string {
                return "Invalid root container name! Don't include '/' or '\\0'";
            },
            [](const ImportUpdatesThatDependsOnOutdatedVersion&) -> std::string {
                return "Import Failed: The dependencies of the importing updates are not "
                       "included in the shallow history of the doc.";
            },
            [](const SwitchToVersionBeforeShallowRoot&) -> std::string {
                return "You cannot switch a document to a version before the shallow history's "
                       "start version.";
            },
            [](const ContainerDeleted& e) {
                return fmt::format(
                    "The container {} is deleted. You cannot apply the op on a deleted container.",
                    to_string(e.container));
            },
            [](const InvalidPeerID&) -> std::string {
                return "You cannot set the `PeerID` with `PeerID::MAX`, which is an internal "
                       "specific value";
            },
            [](const ContainersNotFound& e) {
                // The whole vector is rendered through the generic list form, so several ids
                // appear as [a, b] in the order in which they are stored.
                return fmt::format("The containers {} are not found in the doc",
                                   debug(e.containers));
            },
            [](const ImportUnsupportedEncodingMode&) -> std::string {
                return "Import failed: Deprecated encoding mode";
            },
        },
        value_);
}

// FrontiersNotFound names the alternative nested in VornEncodeError here. It carries text that was
// rendered earlier, not an ID, so it is inserted as it is.
std::string VornEncodeError::message() const {
    return std::visit(
        Overloaded{
            [](const FrontiersNotFound& e) {
                return fmt::format("The frontiers are not found in this doc: {}", e.text);
            },
            [](const ShallowSnapshotIncompatibleWithOldFormat&) -> std::string {
                return "Shallow snapshot incompatible with old snapshot format. Use new snapshot "
                       "format or avoid shallow snapshots for storage.";
            },
            [](const UnknownContainer&) -> std::string {
                return "Cannot export shallow snapshot with unknown container type. Please "
                       "upgrade the Vorn version.";
            },
            [](const InternalError& e) { return fmt::format("Export failed: {}", e.text); },
        },
        value_);
}

// Alternatives without a payload write just their name; the others go through a builder, giving
// for example "IndexOutOfBound { len: 3, index: 5 }". The handlers return nothing and capture by
// reference because they all write into the same sink.
void debug_fmt(DebugOut& out, const VornTreeError& error) {
    using E = VornTreeError;
    // Each builder writes the name as soon as it is constructed, then the fields in call order,
    // and finish() ends the form. The builders have no destructor to do that for them, so a chain
    // must not be left without its finish().
    std::visit(
        Overloaded{
            [&](const E::CyclicMoveError&) { out.write("CyclicMoveError"); },
            [&](const E::InvalidParent&) { out.write("InvalidParent"); },
            [&](const E::TreeNodeParentNotFound& e) {
                DebugTuple(out, "TreeNodeParentNotFound").field(e.id).finish();
            },
            [&](const E::TreeNodeNotExist& e) {
                DebugTuple(out, "TreeNodeNotExist").field(e.id).finish();
            },
            [&](const E::IndexOutOfBound& e) {
                DebugStruct(out, "IndexOutOfBound")
                    .field("len", e.len)
                    .field("index", e.index)
                    .finish();
            },
            [&](const E::FractionalIndexNotEnabled&) { out.write("FractionalIndexNotEnabled"); },
            [&](const E::TreeNodeDeletedOrNotExist& e) {
                DebugTuple(out, "TreeNodeDeletedOrNotExist").field(e.id).finish();
            },
        },
        error.variant());
}

// Shows which alternative is held together with its payload, including positions that message()
// leaves out. Struct-like forms list their fields under the member names and in declaration order;
// single-payload forms mostly use the unnamed tuple shape, though a few keep the field name, as in
// UsedOpID { id: .. }.
void debug_fmt(DebugOut& out, const VornError& error) {
    using E = VornError;
    // Two shorthands for the commonest shapes. Both capture the sink by reference and are used
    // only while this call runs.
    const auto unit = [&](std::string_view name) { out.write(name); };
    // The field parameter is generic, so one lambda serves strings, numbers, ids and the nested
    // tree error. The debug_fmt overload is chosen from the field's own type, and the sink's
    // alternate and hexadecimal options carry over to it. A TreeError holding InvalidParent thus
    // prints as "TreeError(InvalidParent)".
    const auto tuple = [&](std::string_view name, const auto& field) {
        DebugTuple(out, name).field(field).finish();
    };
    // As in message(), there is no catch-all, so a new alternative needs a handler in both places
    // before the code compiles. The names are plain strings, so the compiler does not notice when
    // a type is renamed and its string is not.
    std::visit(
        Overloaded{
            [&](const E::UnmatchedContext& e) {
                DebugStruct(out, "UnmatchedContext")
                    .field("expected", e.expected)
                    .field("found", e.found)
                    .finish();
            },
            [&](const E::DecodeVersionVectorError&) { unit("DecodeVersionVectorError"); },
            [&](const E::DecodeError& e) { tuple("DecodeError", e.text); },
            [&](const E::DecodeDataCorruptionError&) { unit("DecodeDataCorruptionError"); },
            [&](const E::DecodeChecksumMismatchError&) { unit("DecodeChecksumMismatchError"); },
            [&](const E::IncompatibleFutureEncodingError& e) {
                tuple("IncompatibleFutureEncodingError", e.version);
            },
            [&](const E::JsError& e) { tuple("JsError", e.text); },
            [&](const E::LockError&) { unit("LockError"); },
            [&](const E::DuplicatedTransactionError&) { unit("DuplicatedTransactionError"); },
            [&](const E::NotFoundError& e) { tuple("NotFoundError", e.text); },
            [&](const E::TransactionError& e) { tuple("TransactionError", e.text); },
            [&](const E::OutOfBound& e) {
                DebugStruct(out, "OutOfBound")
                    .field("pos", e.pos)
                    .field("len", e.len)
                    .field("info", e.info)
                    .finish();
            },
            [&](const E::UsedOpID& e) { DebugStruct(out, "UsedOpID").field("id", e.id).finish(); },
            [&](const E::ConcurrentOpsWithSamePeerID& e) {
                DebugStruct(out, "ConcurrentOpsWithSamePeerID")
                    .field("peer", e.peer)
                    .field("last_counter", e.last_counter)
                    .field("current", e.current)
                    .finish();
            },
            [&](const E::TreeError& e) { tuple("TreeError", e.error); },
            [&](const E::ArgErr& e) { tuple("ArgErr", e.text); },
            [&](const E::AutoCommitNotStarted&) { unit("AutoCommitNotStarted"); },
            [&](const E::StyleConfigMissing& e) { tuple("StyleConfigMissing", e.key); },
            [&](const E::Unknown& e) { tuple("Unknown", e.text); },
            [&](const E::FrontiersNotFound& e) { tuple("FrontiersNotFound", e.id); },
            [&](const E::ImportWhenInTxn&) { unit("ImportWhenInTxn"); },
            [&](const E::MisuseDetachedContainer& e) {
                DebugStruct(out, "MisuseDetachedContainer").field("method", e.method).finish();
            },
            [&](const E::NotImplemented& e) { tuple("NotImplemented", e.what); },
            [&](const E::ReattachAttachedContainer&) { unit("ReattachAttachedContainer"); },
            [&](const E::EditWhenDetached&) { unit("EditWhenDetached"); },
            [&](const E::UndoInvalidIdSpan& e) { tuple("UndoInvalidIdSpan", e.id); },
            [&](const E::UndoWithDifferentPeerId& e) {
                DebugStruct(out, "UndoWithDifferentPeerId")
                    .field("expected", e.expected)
                    .field("actual", e.actual)
                    .finish();
            },
            [&](const E::UndoGroupAlreadyStarted&) { unit("UndoGroupAlreadyStarted"); },
            [&](const E::InvalidJsonSchema&) { unit("InvalidJsonSchema"); },
            [&](const E::UTF8InUnicodeCodePoint& e) {
                DebugStruct(out, "UTF8InUnicodeCodePoint").field("pos", e.pos).finish();
            },
            [&](const E::UTF16InUnicodeCodePoint& e) {
                DebugStruct(out, "UTF16InUnicodeCodePoint").field("pos", e.pos).finish();
            },
            [&](const E::EndIndexLessThanStartIndex& e) {
                DebugStruct(out, "EndIndexLessThanStartIndex")
                    .field("start", e.start)
                    .field("end", e.end)
                    .finish();
            },
            [&](const E::InvalidRootContainerName&) { unit("InvalidRootContainerName"); },
            [&](const E::ImportUpdatesThatDependsOnOutdatedVersion&) {
                unit("ImportUpdatesThatDependsOnOutdatedVersion");
            },
            [&](const E::SwitchToVersionBeforeShallowRoot&) {
                unit("SwitchToVersionBeforeShallowRoot");
            },
            [&](const E::ContainerDeleted& e) {
                DebugStruct(out, "ContainerDeleted").field("container", e.container).finish();
            },
            [&](const E::InvalidPeerID&) { unit("InvalidPeerID"); },
            [&](const E::ContainersNotFound& e) {
                DebugStruct(out, "ContainersNotFound").field("containers", e.containers).finish();
            },
            [&](const E::ImportUnsupportedEncodingMode&) { unit("ImportUnsupportedEncodingMode"); },
        },
        error.variant());
}

// Same scheme as the other two overloads. The stored texts pass through the debug form of strings
// here, whereas message() inserts them as they are.
void debug_fmt(DebugOut& out, const VornEncodeError& error) {
    using E = VornEncodeError;
    std::visit(Overloaded{
                   [&](const E::FrontiersNotFound& e) {
                       DebugTuple(out, "FrontiersNotFound").field(e.text).finish();
                   },
                   [&](const E::ShallowSnapshotIncompatibleWithOldFormat&) {
                       out.write("ShallowSnapshotIncompatibleWithOldFormat");
                   },
                   [&](const E::UnknownContainer&) { out.write("UnknownContainer"); },
                   [&](const E::InternalError& e) {
                       DebugTuple(out, "InternalError").field(e.text).finish();
                   },
               },
               error.variant());
}

// Maps the three engine errors that carry a usable payload and folds all others into
// InternalError. Each get() returns null unless exactly that alternative is held, so at most one
// branch applies and their order does not matter. The pointer refers into the local parameter,
// which is why the text is copied into the result before returning.
VornEncodeError encode_error_from_vorn_error(VornError error) {
    // Takes the bare text, without the "Cannot find (...)" wrapper of message(). A NotFoundError
    // with text "v1" thus ends up reading "The frontiers are not found in this doc: v1".
    if (const auto* e = error.get<VornError::NotFoundError>()) {
        return VornEncodeError::FrontiersNotFound{e->text};
    }
    // The bare text again: "x" becomes "Export failed: x". Falling through to the last line would
    // give "Export failed: Unknown Error (x)".
    if (const auto* e = error.get<VornError::Unknown>()) {
        return VornEncodeError::InternalError{e->text};
    }
    // The two FrontiersNotFound types are unrelated: the engine's holds an ID, the export's holds
    // text, so the id is rendered here.
    if (const auto* e = error.get<VornError::FrontiersNotFound>()) {
        return VornEncodeError::FrontiersNotFound{to_string(e->id)};
    }
    // Only the sentence survives; the original alternative and its payload can no longer be
    // recovered. A LockError becomes "Export failed: Cannot get lock or the lock is poisoned".
    return VornEncodeError::InternalError{error.message()};
}

// The default for `where` is evaluated at the call site, so a plain call records the caller's own
// position. A helper that wraps this function should accept a source_location and pass it on, or
// each error will point at the helper.
VornEncodeError encode_error_from_message(std::string_view message, std::source_location where) {
    return VornEncodeError::InternalError{message_with_location(std::string(message), where)};
}

// Copies the text, so the view has to stay valid only for the duration of the call. Text "bad
// length" later reads "Decode error: (bad length)".
VornError decode_error(std::string_view text) {
    return VornError::DecodeError{std::string(text)};
}

}  // namespace vorn
