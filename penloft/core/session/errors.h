// The editing session's errors: SessionError, which wraps the document model's Error and the
// errors of forks, takes, alts, runs, texts and deletions, and MoveError, the error of moving
// blocks, which wraps the session's. Each variant has one fixed text (message()). Plain values.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "penloft/core/model/errors.h"
#include "penloft/core/model/ulid.h"

namespace penloft::core {

// The failure of turning text into a choice point. It has the shape shared by the error classes
// here: one small struct per case, a variant that holds exactly one of them, and accessors to read
// it.
class ForkError {
public:
    struct InvalidPosition {
        // Only the detail; message() puts the words "Invalid position: " in front.
        std::string message;
        bool operator==(const InvalidPosition&) const = default;
    };
    struct NoTextAtPosition {
        bool operator==(const NoTextAtPosition&) const = default;
    };
    struct CannotFork {
        std::string message;
        bool operator==(const CannotFork&) const = default;
    };
    struct CrossesAlternative {
        bool operator==(const CrossesAlternative&) const = default;
    };
    struct OperationFailed {
        std::string message;
        bool operator==(const OperationFailed&) const = default;
    };
    using Variant = std::variant<InvalidPosition, NoTextAtPosition, CannotFork, CrossesAlternative,
                                 OperationFailed>;

    // Implicit, so a function can return a case where the error class is expected. The constraint
    // removes this constructor for types that no case can be made from, which keeps convertibility
    // checks on ForkError truthful.
    template <class T>
    requires std::is_constructible_v<Variant, T> ForkError(T value) : value_(std::move(value)) {}

    const Variant& variant() const { return value_; }
    // Null when the error holds another case. The pointer leads into this object and must not
    // outlive it, so do not keep one taken from a temporary.
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    std::string message() const;
    // Equal means the same case with equal fields. Two cases without fields are still different
    // errors.
    bool operator==(const ForkError&) const = default;

private:
    // No default constructor exists, so an error cannot be made without naming its case.
    Variant value_;
};

// The failure of working with one take of a choice point.
class TakeError {
public:
    // No node has this id; NotAnAlt is for a node that exists but is of another kind.
    struct AltNotFound {
        Ulid id;
        bool operator==(const AltNotFound&) const = default;
    };
    struct NotAnAlt {
        Ulid id;
        bool operator==(const NotAnAlt&) const = default;
    };
    // Both ids are kept: the choice point was found, and child is what it does not hold.
    struct ChildNotFound {
        Ulid alt;
        Ulid child;
        bool operator==(const ChildNotFound&) const = default;
    };
    using Variant = std::variant<AltNotFound, NotAnAlt, ChildNotFound>;

    template <class T>
    requires std::is_constructible_v<Variant, T> TakeError(T value) : value_(std::move(value)) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    std::string message() const;
    bool operator==(const TakeError&) const = default;

private:
    Variant value_;
};

// The failure of an operation on a choice point as a whole.
class AltError {
public:
    struct NodeNotFound {
        Ulid id;
        bool operator==(const NodeNotFound&) const = default;
    };
    struct NotAnAlt {
        Ulid id;
        bool operator==(const NotAnAlt&) const = default;
    };
    // The node is a choice point, but it has no takes to work on.
    struct NoChildren {
        Ulid id;
        bool operator==(const NoChildren&) const = default;
    };
    using Variant = std::variant<NodeNotFound, NotAnAlt, NoChildren>;

    template <class T>
    requires std::is_constructible_v<Variant, T> AltError(T value) : value_(std::move(value)) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    std::string message() const;
    bool operator==(const AltError&) const = default;

private:
    Variant value_;
};

// The failure of moving a run of sibling nodes.
class RunError {
public:
    struct NodeNotFound {
        Ulid id;
        bool operator==(const NodeNotFound&) const = default;
    };
    // The two ends of a run must share one parent sequence; this carries the pair that does not.
    struct NotOneSequence {
        Ulid first;
        Ulid second;
        bool operator==(const NotOneSequence&) const = default;
    };
    // `second` comes before `first`.
    struct Reversed {
        // The ids keep the order in which they were given, so it is second that stands earlier in
        // the document.
        Ulid first;
        Ulid second;
        bool operator==(const Reversed&) const = default;
    };
    // The node lies within the very nodes that are to move, so it cannot serve as a place outside
    // them.
    struct InsideRun {
        Ulid id;
        bool operator==(const InsideRun&) const = default;
    };
    using Variant = std::variant<NodeNotFound, NotOneSequence, Reversed, InsideRun>;

    template <class T>
    requires std::is_constructible_v<Variant, T> RunError(T value) : value_(std::move(value)) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    std::string message() const;
    bool operator==(const RunError&) const = default;

private:
    Variant value_;
};

// The failure of editing the chars of one text node.
class TextError {
public:
    struct NodeNotFound {
        Ulid id;
        bool operator==(const NodeNotFound&) const = default;
    };
    struct NotAText {
        Ulid id;
        bool operator==(const NotAText&) const = default;
    };
    // The position asked for, with the text's length at that moment. The length is stored because
    // the text may have changed by the time the error is read.
    struct OutOfRange {
        uint64_t position = 0;
        uint64_t length = 0;
        bool operator==(const OutOfRange&) const = default;
    };
    using Variant = std::variant<NodeNotFound, NotAText, OutOfRange>;

    template <class T>
    requires std::is_constructible_v<Variant, T> TextError(T value) : value_(std::move(value)) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    std::string message() const;
    bool operator==(const TextError&) const = default;

private:
    Variant value_;
};

// The failure of removing nodes.
class DeleteError {
public:
    // plan_deletion reports a missing marker this way, yet passes over a missing choice point in
    // silence.
    struct NodeNotFound {
        Ulid id;
        bool operator==(const NodeNotFound&) const = default;
    };
    struct CannotDeleteRoot {
        bool operator==(const CannotDeleteRoot&) const = default;
    };
    // Differs from CannotDeleteRoot: the node is not refused for being the root, but for what
    // would remain once it is gone.
    struct WouldLeaveNoDocument {
        Ulid id;
        bool operator==(const WouldLeaveNoDocument&) const = default;
    };
    using Variant = std::variant<NodeNotFound, CannotDeleteRoot, WouldLeaveNoDocument>;

    template <class T>
    requires std::is_constructible_v<Variant, T> DeleteError(T value) : value_(std::move(value)) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    std::string message() const;
    bool operator==(const DeleteError&) const = default;

private:
    Variant value_;
};

// A wrapped error prints its own text unchanged.
class SessionError {
public:
    // Inside SessionError, names such as Fork, Alt and Text mean these wrappers, not anything of
    // the same name in the namespace.
    struct Fork {
        ForkError error;
        bool operator==(const Fork&) const = default;
    };
    struct Configuration {
        ConfigurationError error;
        bool operator==(const Configuration&) const = default;
    };
    struct Take {
        TakeError error;
        bool operator==(const Take&) const = default;
    };
    struct Alt {
        AltError error;
        bool operator==(const Alt&) const = default;
    };
    struct Run {
        RunError error;
        bool operator==(const Run&) const = default;
    };
    struct Text {
        TextError error;
        bool operator==(const Text&) const = default;
    };
    struct Deletion {
        DeleteError error;
        bool operator==(const Deletion&) const = default;
    };
    // Wraps the document model's Error, whereas the wrappers above hold the errors of single
    // operations.
    struct Core {
        Error error;
        bool operator==(const Core&) const = default;
    };
    // Comes from word_at_caret, both when the caret has no word and when the range found is empty.
    struct NothingToFork {
        bool operator==(const NothingToFork&) const = default;
    };
    // delete_backward looks for exactly this case when it turns a list item into a paragraph: it
    // then joins the blocks instead of failing. Reporting that situation by another case would
    // break Backspace there.
    struct ParagraphBreakInAlt {
        bool operator==(const ParagraphBreakInAlt&) const = default;
    };
    struct NoCursor {
        bool operator==(const NoCursor&) const = default;
    };
    // Session-level counterpart of AltError: its text covers a missing choice point and one
    // without alternatives alike.
    struct NoAlt {
        Ulid id;
        bool operator==(const NoAlt&) const = default;
    };
    struct NothingToComment {
        bool operator==(const NothingToComment&) const = default;
    };
    struct NoComment {
        Ulid id;
        bool operator==(const NoComment&) const = default;
    };
    // Content from outside that cannot go into a document; `reason` says why.
    struct UnfitPaste {
        // Shown after "Cannot paste: ", so it should read as the rest of that sentence.
        std::string reason;
        bool operator==(const UnfitPaste&) const = default;
    };
    using Variant =
        std::variant<Fork, Configuration, Take, Alt, Run, Text, Deletion, Core, NothingToFork,
                     ParagraphBreakInAlt, NoCursor, NoAlt, NothingToComment, NoComment,
                     UnfitPaste>;

    template <class T>
    requires std::is_constructible_v<Variant, T> SessionError(T value) : value_(std::move(value)) {}
    // Inner errors arrive wrapped.
    SessionError(ForkError error) : value_(Fork{std::move(error)}) {}
    SessionError(ConfigurationError error) : value_(Configuration{std::move(error)}) {}
    SessionError(TakeError error) : value_(Take{std::move(error)}) {}
    SessionError(AltError error) : value_(Alt{std::move(error)}) {}
    SessionError(RunError error) : value_(Run{std::move(error)}) {}
    SessionError(TextError error) : value_(Text{std::move(error)}) {}
    // Lets plan_deletion return a plain DeleteError from a function whose error type is
    // SessionError; it arrives as Deletion. Ask for get<Deletion>() and then look into its error,
    // since get<DeleteError>() does not compile.
    SessionError(DeleteError error) : value_(Deletion{std::move(error)}) {}
    SessionError(Error error) : value_(Core{std::move(error)}) {}

    const Variant& variant() const { return value_; }
    // The way to react to one case and pass on the rest, as delete_backward does with
    // ParagraphBreakInAlt.
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    std::string message() const;
    // Wrapped errors compare by wrapper first, so a missing node reported by a deletion never
    // equals the same id reported by a text edit.
    bool operator==(const SessionError&) const = default;

private:
    Variant value_;
};

// The failure of planning or carrying out a move of blocks.
class MoveError {
public:
    // The deepest level a list item may have.
    static constexpr uint8_t deepest_level = 9;

    // id is the node that was asked about, not a block.
    struct NoBlock {
        Ulid id;
        bool operator==(const NoBlock&) const = default;
    };
    // `id`: the outermost choice point whose take holds a marker of the block.
    struct SharesTake {
        Ulid id;
        bool operator==(const SharesTake&) const = default;
    };
    // `id`: the marker.
    struct MarkerOutsideSequence {
        Ulid id;
        bool operator==(const MarkerOutsideSequence&) const = default;
    };
    // Needs no id: the block being moved is already known to the caller.
    struct DestinationInBlock {
        bool operator==(const DestinationInBlock&) const = default;
    };
    struct NotAListItem {
        Ulid id;
        bool operator==(const NotAListItem&) const = default;
    };
    // Level 9 is still allowed; an item that would come to level 10 is refused.
    struct TooDeep {
        bool operator==(const TooDeep&) const = default;
    };
    // Within MoveError the name Session means this wrapper, not the editing session's class.
    struct Session {
        SessionError error;
        bool operator==(const Session&) const = default;
    };
    using Variant = std::variant<NoBlock, SharesTake, MarkerOutsideSequence, DestinationInBlock,
                                 NotAListItem, TooDeep, Session>;

    template <class T>
    requires std::is_constructible_v<Variant, T> MoveError(T value) : value_(std::move(value)) {}
    // Session errors met while carrying out a move are wrapped here, so a caller handles a single
    // error type.
    MoveError(SessionError error) : value_(Session{std::move(error)}) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    std::string message() const;
    bool operator==(const MoveError&) const = default;

private:
    Variant value_;
};

}  // namespace penloft::core
