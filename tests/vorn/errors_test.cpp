/*
 * Pins the texts that the three error kinds show to users, their debug forms, and the conversion
 * from VornError to VornEncodeError. Each test walks a table that pairs an error value with a
 * literal string or a converted error, so a change to any listed wording must be made here too.
 * The display tests compare message() and, when a row fails, print debug() of the same error to
 * name the variant. The loops use EXPECT, so one run reports all the rows that differ.
 */
#include "vorn/common/errors.h"

#include <gtest/gtest.h>

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using E = VornError;
using T = VornTreeError;

// The same id appears in two spellings below: cid:root-notes:Map in the text of ContainerDeleted,
// and Root("notes" Map) in debug forms and in the list of ContainersNotFound.
const ContainerID kNotes = ContainerID::root(InternalString("notes"), ContainerType::Map);

// Texts are compared whole, so spaces count as well: the one for UsedOpID ends with a space after
// its full stop. Neighbouring literals in a row are joined by the compiler, so a break in the
// source is not a line break in the message.
TEST(VornError, DisplayTextsAreFixed) {
    struct Case {
        VornError error;
        std::string_view text;
    };
    // The order of the fields is not always the order in the text: UnmatchedContext{1, 2} holds
    // the expected id first, yet the message names the found one, 2, before it. Some texts leave
    // their values out, such as UTF8InUnicodeCodePoint{4}, whose position shows up only in the
    // debug form. A wrapped tree error puts "Movable Tree Error: " before its own text.
    const Case cases[] = {
        {E::UnmatchedContext{1, 2},
         "Context's client_id(2) does not match Container's client_id(1)"},
        {E::DecodeVersionVectorError{},
         "Decode error: Version vector error. Please provide correct version."},
        {E::DecodeError{"x"}, "Decode error: (x)"},
        {E::DecodeDataCorruptionError{},
         "Decode error: The data is either corrupted or originates from an older version that is "
         "incompatible due to a breaking change."},
        {E::DecodeChecksumMismatchError{},
         "Decode error: Checksum mismatch. The data is corrupted."},
        {E::IncompatibleFutureEncodingError{3},
         "Decode error: Encoding version \"3\" is incompatible. Vorn's encoding is backward "
         "compatible but not forward compatible. Please upgrade the version of Vorn to support "
         "this version of the exported data."},
        {E::JsError{"j"}, "Js error (j)"},
        {E::LockError{}, "Cannot get lock or the lock is poisoned"},
        {E::DuplicatedTransactionError{}, "Each AppState can only have one transaction at a time"},
        {E::NotFoundError{"n"}, "Cannot find (n)"},
        {E::TransactionError{"t"}, "Transaction error (t)"},
        {E::OutOfBound{5, 3, "info"},
         "Index out of bound. The given pos is 5, but the length is 3. info"},
        {E::UsedOpID{{7, 3}},
         "Every op id should be unique. ID 3@7 has been used. You should use a new PeerID to edit "
         "the content. "},
        {E::ConcurrentOpsWithSamePeerID{1, 2, 3},
         "Concurrent ops with the same peer id is not allowed. PeerID: 1, LastCounter: 2, "
         "CurrentCounter: 3"},
        {VornTreeError(T::CyclicMoveError{}),
         "Movable Tree Error: `Cycle move` occurs when moving tree nodes."},
        {E::ArgErr{"a"}, "Invalid argument (a)"},
        {E::AutoCommitNotStarted{},
         "Auto commit has not started. The doc is readonly when detached and detached editing is "
         "not enabled."},
        {E::StyleConfigMissing{InternalString("bold")},
         "Style configuration missing for \"(InternalString(\"bold\"))\". Please provide the style "
         "configuration using `configTextStyle` on your Vorn doc."},
        {E::Unknown{"u"}, "Unknown Error (u)"},
        {E::FrontiersNotFound{{7, 3}}, "The given ID (3@7) is not contained by the doc"},
        {E::ImportWhenInTxn{}, "Cannot import when the doc is in a transaction"},
        {E::MisuseDetachedContainer{"inner_state"},
         "The given method (inner_state) is not allowed when the container is detached. You "
         "should insert the container to the doc first."},
        {E::NotImplemented{"x"}, "Not implemented: x"},
        {E::ReattachAttachedContainer{}, "Reattach a container that is already attached"},
        {E::EditWhenDetached{}, "Edit is not allowed when the doc is in the detached mode."},
        {E::UndoInvalidIdSpan{{7, 3}}, "The given ID (3@7) is not contained by the doc"},
        {E::UndoWithDifferentPeerId{1, 2}, "PeerID cannot be changed. Expected: 1, Actual: 2"},
        {E::UndoGroupAlreadyStarted{},
         "There is already an active undo group, call `group_end` first"},
        {E::InvalidJsonSchema{}, "There is no active undo group, call `group_start` first"},
        {E::UTF8InUnicodeCodePoint{4},
         "Cannot insert or delete utf-8 in the middle of the codepoint in Unicode"},
        {E::UTF16InUnicodeCodePoint{4},
         "Cannot insert or delete utf-16 in the middle of the codepoint in Unicode"},
        {E::EndIndexLessThanStartIndex{4, 2}, "The end index cannot be less than the start index"},
        {E::InvalidRootContainerName{}, "Invalid root container name! Don't include '/' or '\\0'"},
        {E::ImportUpdatesThatDependsOnOutdatedVersion{},
         "Import Failed: The dependencies of the importing updates are not included in the "
         "shallow history of the doc."},
        {E::SwitchToVersionBeforeShallowRoot{},
         "You cannot switch a document to a version before the shallow history's start version."},
        {E::ContainerDeleted{kNotes},
         "The container cid:root-notes:Map is deleted. You cannot apply the op on a deleted "
         "container."},
        {E::InvalidPeerID{},
         "You cannot set the `PeerID` with `PeerID::MAX`, which is an internal specific value"},
        {E::ContainersNotFound{{}}, "The containers [] are not found in the doc"},
        {E::ContainersNotFound{{kNotes, ContainerID::normal(1, 2, ContainerType::Text)}},
         "The containers [Root(\"notes\" Map), Normal(Text 2@1)] are not found in the doc"},
        {E::ImportUnsupportedEncodingMode{}, "Import failed: Deprecated encoding mode"},
    };
    // The debug form is needed to tell rows apart: FrontiersNotFound and UndoInvalidIdSpan give
    // the same text for the same id.
    for (const auto& c : cases)
        EXPECT_EQ(c.error.message(), c.text) << debug(c.error);
    // The text ends with a backslash and the digit 0 inside quotes, not with a real NUL character.
    // Spelled out that way it has 54 characters; with a NUL it would have 53.
    EXPECT_EQ(E(E::InvalidRootContainerName{}).message().size(), 54u);
}

// A tree error on its own has no "Movable Tree Error: " prefix; that comes only from the VornError
// around it.
TEST(VornTreeError, DisplayTextsAreFixed) {
    struct Case {
        VornTreeError error;
        std::string_view text;
    };
    // Texts with a node id embed its debug form, which itself begins with TreeID, so the word
    // stands twice in a row in two of them. IndexOutOfBound{2, 5} holds the length first, but its
    // text names the index 5 before the length 2.
    const Case cases[] = {
        {T::CyclicMoveError{}, "`Cycle move` occurs when moving tree nodes."},
        {T::InvalidParent{}, "The provided parent id is invalid"},
        {T::TreeNodeParentNotFound{{7, 3}},
         "The parent of tree node is not found TreeID { peer: 7, counter: 3 }"},
        {T::TreeNodeNotExist{{7, 3}}, "TreeID TreeID { peer: 7, counter: 3 } doesn't exist"},
        {T::IndexOutOfBound{2, 5}, "The index(5) should be <= the length of children (2)"},
        {T::FractionalIndexNotEnabled{},
         "Fractional index is not enabled, you should enable it first by "
         "`VornTree::set_enable_fractional_index`"},
        {T::TreeNodeDeletedOrNotExist{{7, 3}},
         "TreeID TreeID { peer: 7, counter: 3 } is deleted or does not exist"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.error.message(), c.text) << debug(c.error);
}

// Texts carried by an encode error go into the message as they are, without quotes:
// InternalError{"boom"} reads "Export failed: boom", while its debug form would put quotes around
// boom.
TEST(VornEncodeError, DisplayTextsAreFixed) {
    using X = VornEncodeError;
    struct Case {
        VornEncodeError error;
        std::string_view text;
    };
    const Case cases[] = {
        {X::FrontiersNotFound{"3@7"}, "The frontiers are not found in this doc: 3@7"},
        {X::ShallowSnapshotIncompatibleWithOldFormat{},
         "Shallow snapshot incompatible with old snapshot format. Use new snapshot format or avoid "
         "shallow snapshots for storage."},
        {X::UnknownContainer{},
         "Cannot export shallow snapshot with unknown container type. Please upgrade the Vorn "
         "version."},
        {X::InternalError{"boom"}, "Export failed: boom"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.error.message(), c.text) << debug(c.error);
}

// Covers the shapes of the debug form: bare names, unnamed values, named fields, and errors nested
// in TreeError.
TEST(VornError, DebugFormsShowVariantAndFields) {
    struct Case {
        VornError error;
        std::string_view form;
    };
    // The DecodeError row holds real quotes and a real newline. In the expected form each quote is
    // preceded by a backslash and the newline has become the two characters backslash and n, so
    // the result stays on one line.
    const Case cases[] = {
        {E::LockError{}, "LockError"},
        {E::DecodeError{"a \"q\"\n"}, "DecodeError(\"a \\\"q\\\"\\n\")"},
        {E::OutOfBound{5, 3, "I"}, "OutOfBound { pos: 5, len: 3, info: \"I\" }"},
        {E::UsedOpID{{7, 3}}, "UsedOpID { id: 3@7 }"},
        {E::FrontiersNotFound{{7, 3}}, "FrontiersNotFound(3@7)"},
        {E::UndoInvalidIdSpan{{7, 3}}, "UndoInvalidIdSpan(3@7)"},
        {E::StyleConfigMissing{InternalString("bold")},
         "StyleConfigMissing(InternalString(\"bold\"))"},
        {E::EndIndexLessThanStartIndex{4, 2}, "EndIndexLessThanStartIndex { start: 4, end: 2 }"},
        {VornTreeError(T::TreeNodeNotExist{{7, 3}}),
         "TreeError(TreeNodeNotExist(TreeID { peer: 7, counter: 3 }))"},
        {VornTreeError(T::IndexOutOfBound{2, 5}),
         "TreeError(IndexOutOfBound { len: 2, index: 5 })"},
        {E::ContainerDeleted{kNotes}, "ContainerDeleted { container: Root(\"notes\" Map) }"},
        {E::MisuseDetachedContainer{"with_state"},
         "MisuseDetachedContainer { method: \"with_state\" }"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(debug(c.error), c.form);
}

TEST(VornError, AlternateDebugFormPutsOneFieldPerLine) {
    // The alternate form indents fields by four spaces and puts a comma after the last one too,
    // but adds no newline after the closing brace.
    EXPECT_EQ(debug_alt(VornError(E::OutOfBound{5, 3, "I"})),
              "OutOfBound {\n    pos: 5,\n    len: 3,\n    info: \"I\",\n}");
    // The second argument keeps the one-line form and the third prints integers in hex, without a
    // 0x prefix or padding: 255 becomes ff and 16 becomes 10.
    EXPECT_EQ(debug(VornError(E::UnmatchedContext{255, 16}), false, HexDebug::Lower),
              "UnmatchedContext { expected: ff, found: 10 }");
    // Upper case changes letters only, so 255 turns into FF and 16 is still 10.
    EXPECT_EQ(debug(VornError(E::UnmatchedContext{255, 16}), false, HexDebug::Upper),
              "UnmatchedContext { expected: FF, found: 10 }");
}

// The conversion picks the encode variant by the source variant and must not lose the cause, which
// is carried along as text.
TEST(VornError, ConvertsToEncodeErrors) {
    struct Case {
        VornError from;
        VornEncodeError to;
    };
    // NotFoundError and Unknown hand over their bare text, so Unknown{"t"} becomes
    // InternalError{"t"} and not its longer message "Unknown Error (t)". FrontiersNotFound holds
    // an id, which is written out as 3@7. LockError has no text of its own to pass on, so its
    // display message is used.
    const Case cases[] = {
        {E::NotFoundError{"t"}, VornEncodeError::FrontiersNotFound{"t"}},
        {E::Unknown{"t"}, VornEncodeError::InternalError{"t"}},
        {E::FrontiersNotFound{{7, 3}}, VornEncodeError::FrontiersNotFound{"3@7"}},
        {E::LockError{}, VornEncodeError::InternalError{"Cannot get lock or the lock is poisoned"}},
    };
    // Equality covers both the variant and its text: the right text under the wrong variant would
    // still fail.
    for (const auto& c : cases)
        EXPECT_EQ(encode_error_from_vorn_error(c.from), c.to);
}

}  // namespace
}  // namespace vorn
