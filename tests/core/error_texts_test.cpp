/*
 * Pins down the exact wording of the error messages across the document model, sessions, block
 * moves, history, versions, files and imports. Each test fills a table with pairs of a produced
 * and an expected string and hands it to expect_texts, which compares them row by row. The errors
 * are built directly from their values, so no document or file has to be brought into a failing
 * state first. Many rows wrap one error type in another, which fixes whether the outer type adds a
 * prefix or passes the inner text through. The ids A and B are shared by the tests, with a and b
 * as their printed forms.
 */
#include <string>
#include <system_error>
#include <vector>

#include <gmpxx.h>
#include <gtest/gtest.h>

#include "penloft/core/format/errors.h"
#include "penloft/core/history/errors.h"
#include "penloft/core/history/versions_error.h"
#include "penloft/core/import/import_error.h"
#include "penloft/core/model/errors.h"
#include "penloft/core/session/errors.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

// Two different ids, so a message that swaps its two arguments cannot match by accident.
const Ulid A{0, 10};
const Ulid B{0, 11};
// An id prints as 26 base-32 digits, in which the letter A is the digit for 10 and B the one for
// 11, so only the last place is filled.
const std::string a = "0000000000000000000000000A";
const std::string b = "0000000000000000000000000B";

// Both strings are finished when the table is built, before the first comparison, and any error
// object made for a row may be gone by then.
struct Text {
    std::string printed;
    std::string expected;
};

// A mismatch does not stop the loop, so one run shows every wrong text in a table. The index in
// the output counts from 0 and is the way to find the row.
void expect_texts(const std::vector<Text>& cases) {
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].printed, cases[i].expected) << "case " << i;
    }
}

// The order of an error's fields is not always the order in its sentence. Reversed{A, B} prints B
// first, and NotAnAlternative{A, B} holds the alt and then the child but names the child first.
// OutOfRange{A, 3, 12, 10} holds the node, the start, the end and the length.
TEST(ErrorTexts, DocumentModel) {
    using E = Error;
    using C = ConfigurationError;
    // The wording of these two errors belongs to the engine, so their rows compare the wrapper
    // with the wrapped error's own message instead of a literal. They check that nothing is added.
    const vorn::VornError engine = vorn::VornError::LockError{};
    const vorn::VornEncodeError encode = vorn::VornEncodeError::UnknownContainer{};
    // A configuration error inside Render keeps its own text, so the two EmptyAlt rows differ: the
    // model's own starts with "alt", the wrapped one with "Empty alternative:". The cursor errors,
    // in contrast, are compared with literals, so a change in their wording does fail here.
    expect_texts({
        {E(E::NoDocument{}).message(), "the peer holds no document"},
        {E(E::NoSuchNode{A}).message(), "no node carries the id " + a},
        {E(E::WrongKind{A, "marker", "a text"}).message(),
         "node " + a + " is a marker node, not a text"},
        {E(E::Malformed{"sibling order"}).message(), "a tree node is missing its sibling order"},
        {E(E::OutOfRange{A, 3, 12, 10}).message(),
         "3..12 is outside the 10 characters of node " + a},
        {E(E::EmptyAlt{A}).message(), "alt " + a + " has no children"},
        {E(E::CannotDeleteRoot{}).message(), "the document's root cannot be deleted"},
        {E(E::NotSiblings{A, B}).message(), "nodes " + a + " and " + b + " are not siblings"},
        {E(E::Reversed{A, B}).message(), "node " + b + " comes before node " + a},
        {E(E::DestinationInRun{A}).message(), "node " + a + " is inside the run being moved"},
        {E(E::NotAnAlternative{A, B}).message(),
         "node " + b + " is not an alternative of alt " + a},
        {E(E::Unreachable{}).message(), "the penloft at that version is no longer kept"},
        {E(engine).message(), engine.message()},
        {E(encode).message(), encode.message()},
        {E(E::Render{C::EmptyAlt{A}}).message(),
         "Empty alternative: alt " + a + " has no children"},
        {E(E::Render{C::InvalidConfiguration{A, B}}).message(),
         "Invalid configuration: alt " + a + " references missing child " + b},
        {E(E::Anchor{vorn::CursorError::ContainerDeleted}).message(),
         "Cannot find relative position. The container is deleted."},
        {E(E::Anchor{vorn::CursorError::HistoryCleared}).message(),
         "Cannot find relative position. It may be that the given id is deleted and the "
         "relative history is cleared."},
        {E(E::Anchor{vorn::CursorError::IdNotFound}).message(),
         "Cannot find relative position. The id is not found."},
        {E(E::TooDeep{}).message(), "the document nests more than 1000 levels deep"},
    });
}

// The debug form shows the shape of an error: a bare name when it has no fields, parentheses for
// positional fields and braces for named ones. Strings are quoted and ids are not, as in
// WrongKind, which holds one id and two strings.
TEST(ErrorTexts, DocumentModelDebugForms) {
    using E = Error;
    using C = ConfigurationError;
    // The wrapped engine error appears inside "Vorn(...)", and its inner part is taken from its
    // own debug form so that this row checks only the wrapper.
    const vorn::VornError engine = vorn::VornError::LockError{};
    expect_texts({
        {vorn::debug(E(E::NoDocument{})), "NoDocument"},
        {vorn::debug(E(E::NoSuchNode{A})), "NoSuchNode(" + a + ")"},
        {vorn::debug(E(E::WrongKind{A, "seq", "an alt"})),
         "WrongKind { id: " + a + ", found: \"seq\", wanted: \"an alt\" }"},
        {vorn::debug(E(E::Malformed{"kind"})), "Malformed(\"kind\")"},
        {vorn::debug(E(E::OutOfRange{A, 3, 12, 10})),
         "OutOfRange { id: " + a + ", start: 3, end: 12, len: 10 }"},
        {vorn::debug(E(E::EmptyAlt{A})), "EmptyAlt(" + a + ")"},
        {vorn::debug(E(E::CannotDeleteRoot{})), "CannotDeleteRoot"},
        {vorn::debug(E(E::NotSiblings{A, B})), "NotSiblings(" + a + ", " + b + ")"},
        {vorn::debug(E(E::Reversed{A, B})), "Reversed(" + a + ", " + b + ")"},
        {vorn::debug(E(E::DestinationInRun{A})), "DestinationInRun(" + a + ")"},
        {vorn::debug(E(E::NotAnAlternative{A, B})),
         "NotAnAlternative { alt: " + a + ", child: " + b + " }"},
        {vorn::debug(E(E::Unreachable{})), "Unreachable"},
        {vorn::debug(E(engine)), "Vorn(" + vorn::debug(engine) + ")"},
        {vorn::debug(E(E::Render{C::EmptyAlt{A}})), "Render(EmptyAlt { alt: " + a + " })"},
        {vorn::debug(E(E::Render{C::InvalidConfiguration{A, B}})),
         "Render(InvalidConfiguration { alt: " + a + ", missing_child: " + b + " })"},
        {vorn::debug(E(E::Anchor{vorn::CursorError::IdNotFound})),
         "Anchor(" + vorn::debug(vorn::CursorError::IdNotFound) + ")"},
    });
}

// A session error can hold several narrower error types, and each row checks that the narrower
// text comes through unchanged. Types such as AltError, RunError, TextError and DeleteError share
// the words "Node not found", so the text alone does not tell which of them was raised.
TEST(ErrorTexts, Session) {
    using S = SessionError;
    // Fields again come in their own order: ChildNotFound{A, B} holds the alt first but prints the
    // child first, and OutOfRange{7, 5} is the position and then the text length. Session texts
    // start with a capital, while the wrapped core error keeps its lower-case start, so the two
    // sources can be told apart by sight.
    expect_texts({
        {S(ForkError::InvalidPosition{"past the end"}).message(), "Invalid position: past the end"},
        {S(ForkError::NoTextAtPosition{}).message(), "No text at position"},
        {S(ForkError::CannotFork{"No text in selection range"}).message(),
         "Cannot fork: No text in selection range"},
        {S(ForkError::CrossesAlternative{}).message(),
         "Cannot fork: the selection crosses an alternative's boundary"},
        {S(ForkError::OperationFailed{"x"}).message(), "Operation failed: x"},
        {S(ConfigurationError::EmptyAlt{A}).message(),
         "Empty alternative: alt " + a + " has no children"},
        {S(TakeError::AltNotFound{A}).message(), "Alt not found: " + a},
        {S(TakeError::NotAnAlt{A}).message(), "Node " + a + " is not an Alt"},
        {S(TakeError::ChildNotFound{A, B}).message(), "Child " + b + " not found in Alt " + a},
        {S(AltError::NodeNotFound{A}).message(), "Node not found: " + a},
        {S(AltError::NotAnAlt{A}).message(), "Node " + a + " is not an Alt"},
        {S(AltError::NoChildren{A}).message(), "Alt " + a + " has no children"},
        {S(RunError::NodeNotFound{A}).message(), "Node not found: " + a},
        {S(RunError::NotOneSequence{A, B}).message(),
         "Nodes " + a + " and " + b + " are not children of one sequence"},
        {S(RunError::Reversed{A, B}).message(), "Node " + b + " comes before node " + a},
        {S(RunError::InsideRun{A}).message(), "Node " + a + " is inside the run being moved"},
        {S(TextError::NodeNotFound{A}).message(), "Node not found: " + a},
        {S(TextError::NotAText{A}).message(), "Node " + a + " is not a Text"},
        {S(TextError::OutOfRange{7, 5}).message(), "Position 7 is out of range (text length: 5)"},
        {S(DeleteError::NodeNotFound{A}).message(), "Node not found: " + a},
        {S(DeleteError::CannotDeleteRoot{}).message(), "Cannot delete root node"},
        {S(DeleteError::WouldLeaveNoDocument{A}).message(),
         "Deleting " + a + " would leave no document"},
        // A wrapped core error prints its own text, with no prefix.
        {S(Error(Error::NoSuchNode{A})).message(), "no node carries the id " + a},
        {S(S::NothingToFork{}).message(),
         "Nothing to fork: no selection and no word at the cursor"},
        {S(S::ParagraphBreakInAlt{}).message(),
         "A paragraph break goes outside a variant, not inside an alternative"},
        {S(S::NoCursor{}).message(), "No cursor to edit at"},
        {S(S::NoAlt{A}).message(), "No alt " + a + " with alternatives to change"},
        {S(S::NothingToComment{}).message(), "Nothing to comment on: no words selected"},
        {S(S::NoComment{A}).message(), "No comment " + a + " in the penloft"},
        {S(S::UnfitPaste{"the text is not UTF-8"}).message(),
         "Cannot paste: the text is not UTF-8"},
    });
}

// The last rows nest errors up to three deep, a core error in a session error in a move error, and
// the innermost text must come out with nothing added on the way.
TEST(ErrorTexts, BlockMoves) {
    using M = MoveError;
    expect_texts({
        {M(M::NoBlock{A}).message(), "no block of this penloft holds node " + a},
        {M(M::SharesTake{A}).message(), "the block shares take " + a + " with its neighbour"},
        {M(M::MarkerOutsideSequence{A}).message(),
         "marker " + a + " is not a child of the sequence its block belongs to"},
        {M(M::DestinationInBlock{}).message(),
         "the destination is a boundary inside the block being moved"},
        {M(M::NotAListItem{A}).message(), "the block that holds node " + a + " is not a list item"},
        {M(M::TooDeep{}).message(), "the move would put an item deeper than level 9"},
        {M(SessionError(Error(Error::CannotDeleteRoot{}))).message(),
         "the document's root cannot be deleted"},
        {M(SessionError(SessionError::NoCursor{})).message(), "No cursor to edit at"},
    });
}

// Unlike sessions and moves, history puts a prefix before the errors it wraps: "IO error: ", "JSON
// error: " or "Document error: ".
TEST(ErrorTexts, History) {
    using H = HistoryError;
    // The text of a system error depends on the platform's library, so the expected string asks
    // the same code for its message instead of spelling it out.
    const std::error_code missing = std::make_error_code(std::errc::no_such_file_or_directory);
    // A path looked up by name and one looked up by id share the sentence "Path not found: " and
    // differ only in what follows it. Both checkpoint messages about trimming name the checkpoint,
    // and TrimDropsCurrent also tells the reader which one to check out first.
    expect_texts({
        {H(missing).message(), "IO error: " + missing.message()},
        {H(H::Json{"expected value at line 1"}).message(), "JSON error: expected value at line 1"},
        {H(H::CheckpointNotFound{A}).message(), "Checkpoint not found: " + a},
        {H(H::PathNotFound{"draft two"}).message(), "Path not found: draft two"},
        {H(H::PathIdNotFound{A}).message(), "Path not found: " + a},
        {H(H::PathExists{"draft two"}).message(), "There is already a path called draft two"},
        {H(H::PathBegun{}).message(),
         "A path from here has been begun already. Write on it, or go somewhere else and "
         "continue from there."},
        {H(H::NoHistory{}).message(), "No history. Run 'penloft commit' first."},
        {H(H::CheckpointTrimmed{A}).message(),
         "Checkpoint " + a + " was trimmed: the penloft as it was then is no longer kept."},
        {H(H::TrimDropsCurrent{A}).message(),
         "The penloft is on a version this trim would drop. Check out checkpoint " + a +
             " or one made after it first."},
        {H(Error(Error::NoSuchNode{A})).message(), "Document error: no node carries the id " + a},
    });
}

TEST(ErrorTexts, Versions) {
    using V = VersionsError;
    // This number does not fit in 64 bits, so a conversion to a built-in integer on the way to the
    // message would show up as a wrong text.
    const mpz_class huge("123456789012345678901234567890");
    // The version asked for is printed in hexadecimal and the count in decimal. The request is
    // huge + 1, whose last hexadecimal digit is 3 where that of huge itself is 2, so the row also
    // shows that the two fields are not mixed up.
    expect_texts({
        {V(V::NoSuchVersion{huge + 1, huge}).message(),
         "there is no version 18ee90ff6c373e0ee4e3f0ad3: the penloft has "
         "123456789012345678901234567890 versions"},
        {V(V::NoSuchTake{A, B}).message(), "choice point " + a + " has no take " + b},
        {V(V::NoTakes{A}).message(), "choice point " + a + " has no takes"},
    });
}

// Format and JSON file errors pass through StorageError without a prefix. Both have a NotAFile,
// and only the JSON one goes on to say which entry was looked for, so the two can be told apart in
// the output.
TEST(ErrorTexts, FilesAndImports) {
    using F = FormatError;
    using J = JsonFileError;
    using St = StorageError;
    using I = import::ImportError;
    // One system error is checked in two wrappers: StorageError prints it bare, while ImportError
    // puts "could not read" and the file name in front.
    const std::error_code denied = std::make_error_code(std::errc::permission_denied);
    // The three problems are listed in the order in which they must be printed. The message opens
    // once with "not a valid penloft: " and joins them with "; ", so sorting or dropping one would
    // fail the row.
    const std::vector<ConfigurationProblem> problems = {ConfigurationProblem::MissingChild{A, B},
                                                        ConfigurationProblem::Orphan{B},
                                                        ConfigurationProblem::EmptyAlt{A}};
    // NewerFormat{2, 0} prints as 2.0, major and then minor number. The timestamp -99 checks that
    // the sign is kept. Chunk names and file names are put into the sentences exactly as given,
    // without quotes.
    expect_texts({
        {St(F::NotAFile{}).message(), "not a penloft file"},
        {St(F::NewerFormat{2, 0}).message(),
         "this penloft was written in file format 2.0, by a later version of Penloft; this "
         "version reads format 1"},
        {St(F::Truncated{}).message(), "the file ends in the middle of a chunk"},
        {St(F::LaterChunk{"VERS"}).message(),
         "the file holds a VERS chunk, which a later version of Penloft wrote and this one "
         "cannot read"},
        {St(F::MissingChunk{"HIST"}).message(), "the file has no HIST chunk"},
        {St(F::DuplicateChunk{"HIST"}).message(), "the file has two HIST chunks"},
        {St(F::Damaged{"TEXT", "bad length"}).message(), "the TEXT chunk is damaged: bad length"},
        {St(St::NotABundle{}).message(), "not a penloft bundle: no penloft.json in it"},
        {St(St::Container{"bad zip"}).message(), "could not read the container: bad zip"},
        {St(J::NotAFile{}).message(), "not a penloft file: no \"format\": \"penloft\""},
        {St(J::UnsupportedVersion{7}).message(), "unsupported .penloft.json version 7"},
        {St(J::TimestampOutOfRange{-99}).message(), "checkpoint timestamp out of range: -99"},
        {St(J::Json{"trailing comma"}).message(), "JSON error: trailing comma"},
        {St(denied).message(), denied.message()},
        {St(St::InvalidConfiguration{problems}).message(),
         "not a valid penloft: Invalid configuration: alt " + a + " references missing child " + b +
             "; Orphan configuration: references non-existent alt " + b +
             "; Empty alternative: alt " + a + " has no children"},
        {St(St::BeforeDecision009{"no path ids"}).message(),
         "this penloft's history was written before decision 009: no path ids"},
        {St(St::TooDeepForJson{}).message(),
         "nothing was saved: the document nests deeper than a .penloft.json file holds; save it "
         "as a .penloft file"},
        {I(I::Read{"notes.md", denied}).message(), "could not read notes.md: " + denied.message()},
        {I(I::NoReader{"notes.odt"}).message(), "no reader for notes.odt"},
        {I(I::Format{"notes.rtf", "unbalanced group"}).message(),
         "could not import notes.rtf: unbalanced group"},
    });
}

}  // namespace
}  // namespace penloft::core
