// Debug forms of every engine error variant, as the fatal stops print them.
#include <gtest/gtest.h>

#include "vorn/common/errors.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using E = VornError;
using T = VornTreeError;
using X = VornEncodeError;

// As a root id this prints as the quoted name followed by the type: Root("comments" Map).
const ContainerID kComments = ContainerID::root(InternalString("comments"), ContainerType::Map);
// The arguments are peer first, then counter, but the short id form prints the counter first, so
// peer 7 and counter 3 read Normal(List 3@7).
const ContainerID kNormalList = ContainerID::normal(7, 3, ContainerType::List);

// Each row compares debug() with a whole literal, so a renamed variant, a renamed field or a
// changed field order fails its row. Three shapes occur: the bare name when there is nothing to
// show, Name(value) for one unnamed value, and Name { field: value } for named fields.
TEST(ErrorDebugForms, EveryVornErrorVariant) {
    struct Case {
        VornError error;
        // A view is enough here because the expected forms are string literals, which live as long
        // as the program.
        std::string_view form;
    };
    // Ids in the rows are written {peer, counter}: {7, 3} prints as 3@7 and {2, 10} as 10@2. A
    // tree node id inside a tree error is spelled out instead, as TreeID { peer: 7, counter: 3 }.
    // ContainersNotFound has two rows, since a list of two needs a separator and an empty one must
    // still print its brackets.
    const Case cases[] = {
        {E::UnmatchedContext{1, 2}, "UnmatchedContext { expected: 1, found: 2 }"},
        {E::DecodeVersionVectorError{}, "DecodeVersionVectorError"},
        {E::DecodeError{"bad"}, "DecodeError(\"bad\")"},
        {E::DecodeDataCorruptionError{}, "DecodeDataCorruptionError"},
        {E::DecodeChecksumMismatchError{}, "DecodeChecksumMismatchError"},
        {E::IncompatibleFutureEncodingError{3}, "IncompatibleFutureEncodingError(3)"},
        {E::JsError{"js"}, "JsError(\"js\")"},
        {E::LockError{}, "LockError"},
        {E::DuplicatedTransactionError{}, "DuplicatedTransactionError"},
        {E::NotFoundError{"x"}, "NotFoundError(\"x\")"},
        {E::TransactionError{"Cannot change peer id during transaction"},
         "TransactionError(\"Cannot change peer id during transaction\")"},
        {E::OutOfBound{5, 3, "Position: x"},
         "OutOfBound { pos: 5, len: 3, info: \"Position: x\" }"},
        {E::UsedOpID{{7, 3}}, "UsedOpID { id: 3@7 }"},
        {E::ConcurrentOpsWithSamePeerID{7, 3, -1},
         "ConcurrentOpsWithSamePeerID { peer: 7, last_counter: 3, current: -1 }"},
        {VornTreeError(T::TreeNodeNotExist{{7, 3}}),
         "TreeError(TreeNodeNotExist(TreeID { peer: 7, counter: 3 }))"},
        {E::ArgErr{"arg"}, "ArgErr(\"arg\")"},
        {E::AutoCommitNotStarted{}, "AutoCommitNotStarted"},
        {E::StyleConfigMissing{InternalString("a long style key")},
         "StyleConfigMissing(InternalString(\"a long style key\"))"},
        {E::Unknown{"u"}, "Unknown(\"u\")"},
        {E::FrontiersNotFound{{7, 3}}, "FrontiersNotFound(3@7)"},
        {E::ImportWhenInTxn{}, "ImportWhenInTxn"},
        {E::MisuseDetachedContainer{"get_cursor"},
         "MisuseDetachedContainer { method: \"get_cursor\" }"},
        {E::NotImplemented{"this"}, "NotImplemented(\"this\")"},
        {E::ReattachAttachedContainer{}, "ReattachAttachedContainer"},
        {E::EditWhenDetached{}, "EditWhenDetached"},
        {E::UndoInvalidIdSpan{{2, 10}}, "UndoInvalidIdSpan(10@2)"},
        {E::UndoWithDifferentPeerId{1, 2}, "UndoWithDifferentPeerId { expected: 1, actual: 2 }"},
        {E::UndoGroupAlreadyStarted{}, "UndoGroupAlreadyStarted"},
        {E::InvalidJsonSchema{}, "InvalidJsonSchema"},
        {E::UTF8InUnicodeCodePoint{4}, "UTF8InUnicodeCodePoint { pos: 4 }"},
        {E::UTF16InUnicodeCodePoint{5}, "UTF16InUnicodeCodePoint { pos: 5 }"},
        {E::EndIndexLessThanStartIndex{4, 2}, "EndIndexLessThanStartIndex { start: 4, end: 2 }"},
        {E::InvalidRootContainerName{}, "InvalidRootContainerName"},
        {E::ImportUpdatesThatDependsOnOutdatedVersion{},
         "ImportUpdatesThatDependsOnOutdatedVersion"},
        {E::SwitchToVersionBeforeShallowRoot{}, "SwitchToVersionBeforeShallowRoot"},
        {E::ContainerDeleted{kComments}, "ContainerDeleted { container: Root(\"comments\" Map) }"},
        {E::InvalidPeerID{}, "InvalidPeerID"},
        {E::ContainersNotFound{{kComments, kNormalList}},
         "ContainersNotFound { containers: [Root(\"comments\" Map), Normal(List 3@7)] }"},
        {E::ContainersNotFound{{}}, "ContainersNotFound { containers: [] }"},
        {E::ImportUnsupportedEncodingMode{}, "ImportUnsupportedEncodingMode"},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run lists every row
    // that differs.
    for (const Case& c : cases)
        EXPECT_EQ(debug(c.error), c.form);
}

// Each tree error is checked twice from one row: alone, and wrapped in a VornError, where only the
// TreeError(...) shell may be added.
TEST(ErrorDebugForms, EveryTreeErrorVariant) {
    struct Case {
        VornTreeError error;
        std::string_view form;
    };
    // The peer 18446744073709551615 is the largest unsigned 64-bit value and the counter -3 is
    // negative, so the rows pin an unsigned peer and a signed counter. IndexOutOfBound takes the
    // length first, so {2, 5} is len 2 and index 5, whereas OutOfBound of VornError takes the
    // position first.
    const Case cases[] = {
        {T::CyclicMoveError{}, "CyclicMoveError"},
        {T::InvalidParent{}, "InvalidParent"},
        {T::TreeNodeParentNotFound{{7, 3}},
         "TreeNodeParentNotFound(TreeID { peer: 7, counter: 3 })"},
        {T::TreeNodeNotExist{{7, -3}}, "TreeNodeNotExist(TreeID { peer: 7, counter: -3 })"},
        {T::IndexOutOfBound{2, 5}, "IndexOutOfBound { len: 2, index: 5 }"},
        {T::FractionalIndexNotEnabled{}, "FractionalIndexNotEnabled"},
        {T::TreeNodeDeletedOrNotExist{{18446744073709551615u, 0}},
         "TreeNodeDeletedOrNotExist(TreeID { peer: 18446744073709551615, counter: 0 })"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(debug(c.error), c.form);
        // The expected text is built from the same row: "InvalidParent" must become
        // "TreeError(InvalidParent)".
        EXPECT_EQ(debug(VornError(c.error)), fmt::format("TreeError({})", c.form));
    }
}

// FrontiersNotFound carries a text here and is therefore quoted, while the VornError variant of
// the same name carries an id and prints it bare, as 3@7.
TEST(ErrorDebugForms, EveryEncodeErrorVariant) {
    struct Case {
        VornEncodeError error;
        std::string_view form;
    };
    const Case cases[] = {
        {X::FrontiersNotFound{"[3@7]"}, "FrontiersNotFound(\"[3@7]\")"},
        {X::ShallowSnapshotIncompatibleWithOldFormat{}, "ShallowSnapshotIncompatibleWithOldFormat"},
        {X::UnknownContainer{}, "UnknownContainer"},
        {X::InternalError{"oops"}, "InternalError(\"oops\")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(debug(c.error), c.form);
}

// Texts are quoted with escapes; root container names are quoted as they stand.
TEST(ErrorDebugForms, TextFieldsAreEscapedButRootNamesAreNot) {
    struct Case {
        VornError error;
        std::string_view form;
    };
    // The NUL row passes the length 13 because a plain C string would end at the NUL: nine
    // characters up to \x07 and four after it. Its literal is split after \x07, since the d and e
    // that follow are hex digits and would be read as part of the escape. StyleConfigMissing does
    // escape its quote, so it is the container form, not InternalString, that leaves names alone.
    const Case cases[] = {
        {E::ArgErr{"say \"hi\""}, R"(ArgErr("say \"hi\""))"},
        {E::ArgErr{"a\\b"}, R"(ArgErr("a\\b"))"},
        {E::Unknown{"tab\tline\nret\r"}, R"(Unknown("tab\tline\nret\r"))"},
        {E::Unknown{std::string("nul\0bell\x07"
                                "del\x7F",
                                13)},
         R"(Unknown("nul\0bell\u{7}del\u{7f}"))"},
        {E::Unknown{"next line \xC2\x85, \xC3\xA9t\xC3\xA9"},
         "Unknown(\"next line \\u{85}, \xC3\xA9t\xC3\xA9\")"},
        {E::OutOfBound{0, 0, "\"q\""}, R"(OutOfBound { pos: 0, len: 0, info: "\"q\"" })"},
        {E::ContainerDeleted{ContainerID::root(InternalString("say \"hi\""), ContainerType::Text)},
         R"(ContainerDeleted { container: Root("say "hi"" Text) })"},
        {E::StyleConfigMissing{InternalString("a\"b")},
         R"(StyleConfigMissing(InternalString("a\"b")))"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(debug(c.error), c.form);
}

TEST(ErrorDebugForms, AlternateFormNestsOneFieldPerLine) {
    // Each nesting level indents by four more spaces, and the last field of a level also ends with
    // a comma.
    EXPECT_EQ(debug_alt(VornError(T::TreeNodeNotExist{{7, 3}})),
              "TreeError(\n"
              "    TreeNodeNotExist(\n"
              "        TreeID {\n"
              "            peer: 7,\n"
              "            counter: 3,\n"
              "        },\n"
              "    ),\n"
              ")");
    // The list opens a level of its own, but a container id stays on one line just as in the plain
    // form.
    EXPECT_EQ(debug_alt(VornError(E::ContainersNotFound{{kComments}})),
              "ContainersNotFound {\n"
              "    containers: [\n"
              "        Root(\"comments\" Map),\n"
              "    ],\n"
              "}");
}

}  // namespace
}  // namespace vorn
