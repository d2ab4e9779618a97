/*
 * Turns each error of the editing session into a one-line text by visiting the variant it holds.
 * The inner errors format their own ids, positions and details; SessionError and MoveError pass
 * the text of a wrapped error through as it is. Every visit names its cases one by one with no
 * catch-all, so a case added to a variant does not compile until it has a text here. The handlers
 * of one visit must agree on std::string, which is why those that return a bare literal spell out
 * their return type.
 */
#include "penloft/core/session/errors.h"

#include <fmt/format.h>

#include "vorn/common/overloaded.h"

namespace penloft::core {

using vorn::Overloaded;

// Three of the cases carry a detail from where the error arose, which is put after a fixed prefix.
// The detail should therefore not repeat the prefix itself.
std::string ForkError::message() const {
    return std::visit(
        Overloaded{
            [](const InvalidPosition& e) { return fmt::format("Invalid position: {}", e.message); },
            [](const NoTextAtPosition&) -> std::string { return "No text at position"; },
            [](const CannotFork& e) { return fmt::format("Cannot fork: {}", e.message); },
            [](const CrossesAlternative&) -> std::string {
                // Shares its opening words with CannotFork but is a case of its own, so callers
                // can tell the two apart without reading the text.
                return "Cannot fork: the selection crosses an alternative's boundary";
            },
            [](const OperationFailed& e) { return fmt::format("Operation failed: {}", e.message); },
        },
        value_);
}

// Separates an id that finds nothing from one that finds a node of another kind.
std::string TakeError::message() const {
    return std::visit(
        Overloaded{
            [](const AltNotFound& e) { return fmt::format("Alt not found: {}", e.id.to_string()); },
            [](const NotAnAlt& e) {
                return fmt::format("Node {} is not an Alt", e.id.to_string());
            },
            [](const ChildNotFound& e) {
                // The child is named first here, although alt is the first field of the struct;
                // swapping the arguments would still compile, as both are Ulids.
                return fmt::format("Child {} not found in Alt {}", e.child.to_string(),
                                   e.alt.to_string());
            },
        },
        value_);
}

// NodeNotFound and NotAnAlt concern the id itself; NoChildren means the choice point was found but
// is empty.
std::string AltError::message() const {
    return std::visit(Overloaded{
                          [](const NodeNotFound& e) {
                              return fmt::format("Node not found: {}", e.id.to_string());
                          },
                          [](const NotAnAlt& e) {
                              return fmt::format("Node {} is not an Alt", e.id.to_string());
                          },
                          [](const NoChildren& e) {
                              return fmt::format("Alt {} has no children", e.id.to_string());
                          },
                      },
                      value_);
}

// The pair errors print both ids, since neither node is wrong by itself, only the two together.
std::string RunError::message() const {
    return std::visit(Overloaded{
                          [](const NodeNotFound& e) {
                              return fmt::format("Node not found: {}", e.id.to_string());
                          },
                          [](const NotOneSequence& e) {
                              return fmt::format("Nodes {} and {} are not children of one sequence",
                                                 e.first.to_string(), e.second.to_string());
                          },
                          [](const Reversed& e) {
                              // second is printed first on purpose, because it is the one that
                              // stands earlier. With first A and second B the text reads "Node B
                              // comes before node A".
                              return fmt::format("Node {} comes before node {}",
                                                 e.second.to_string(), e.first.to_string());
                          },
                          [](const InsideRun& e) {
                              return fmt::format("Node {} is inside the run being moved",
                                                 e.id.to_string());
                          },
                      },
                      value_);
}

// The missing-node text is word for word that of AltError, RunError and DeleteError, so the
// message alone does not show which operation failed.
std::string TextError::message() const {
    return std::visit(Overloaded{
                          [](const NodeNotFound& e) {
                              return fmt::format("Node not found: {}", e.id.to_string());
                          },
                          [](const NotAText& e) {
                              return fmt::format("Node {} is not a Text", e.id.to_string());
                          },
                          [](const OutOfRange& e) {
                              // Prints the length beside the position, so that a reader can see
                              // how far off it was: position 12 in a text of length 7.
                              return fmt::format("Position {} is out of range (text length: {})",
                                                 e.position, e.length);
                          },
                      },
                      value_);
}

// Session::plan_deletion raises the first two cases itself, before anything is edited.
std::string DeleteError::message() const {
    return std::visit(
        Overloaded{
            [](const NodeNotFound& e) {
                return fmt::format("Node not found: {}", e.id.to_string());
            },
            [](const CannotDeleteRoot&) -> std::string { return "Cannot delete root node"; },
            [](const WouldLeaveNoDocument& e) {
                return fmt::format("Deleting {} would leave no document", e.id.to_string());
            },
        },
        value_);
}

// The first eight cases forward to the error they wrap and add no prefix. A DeleteError and a
// TextError for the same missing node thus print alike; code that must tell them apart asks get(),
// not the text. The remaining cases belong to the session and are worded for the writer.
std::string SessionError::message() const {
    return std::visit(
        Overloaded{
            [](const Fork& e) { return e.error.message(); },
            [](const Configuration& e) { return e.error.message(); },
            [](const Take& e) { return e.error.message(); },
            [](const Alt& e) { return e.error.message(); },
            [](const Run& e) { return e.error.message(); },
            [](const Text& e) { return e.error.message(); },
            [](const Deletion& e) { return e.error.message(); },
            [](const Core& e) { return e.error.message(); },
            [](const NothingToFork&) -> std::string {
                // Covers both ways to choose what to fork: a selection, or failing that the word
                // the caret is on or just after.
                return "Nothing to fork: no selection and no word at the cursor";
            },
            [](const ParagraphBreakInAlt&) -> std::string {
                return "A paragraph break goes outside a variant, not inside an alternative";
            },
            [](const NoCursor&) -> std::string { return "No cursor to edit at"; },
            [](const NoAlt& e) {
                return fmt::format("No alt {} with alternatives to change", e.id.to_string());
            },
            [](const NothingToComment&) -> std::string {
                return "Nothing to comment on: no words selected";
            },
            [](const NoComment& e) {
                return fmt::format("No comment {} in the penloft", e.id.to_string());
            },
            [](const UnfitPaste& e) { return "Cannot paste: " + e.reason; },
        },
        value_);
}

// These texts start in lower case, so they can follow a lead-in. A wrapped session error keeps its
// own wording, capital included.
std::string MoveError::message() const {
    return std::visit(
        Overloaded{
            [](const NoBlock& e) {
                return fmt::format("no block of this penloft holds node {}", e.id.to_string());
            },
            [](const SharesTake& e) {
                return fmt::format("the block shares take {} with its neighbour", e.id.to_string());
            },
            [](const MarkerOutsideSequence& e) {
                return fmt::format("marker {} is not a child of the sequence its block belongs to",
                                   e.id.to_string());
            },
            [](const DestinationInBlock&) -> std::string {
                return "the destination is a boundary inside the block being moved";
            },
            [](const NotAListItem& e) {
                return fmt::format("the block that holds node {} is not a list item",
                                   e.id.to_string());
            },
            [](const TooDeep&) {
                // Built from the constant, so text and limit cannot drift apart. fmt prints a
                // uint8_t as a number, not as a char, and the text ends in 9.
                return fmt::format("the move would put an item deeper than level {}",
                                   deepest_level);
            },
            [](const Session& e) { return e.error.message(); },
        },
        value_);
}

}  // namespace penloft::core
