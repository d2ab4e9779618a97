// The engine's error enumerations: VornError (general), VornTreeError (movable-tree operations,
// reaching VornError wrapped in TreeError) and VornEncodeError (exports). Each variant has one
// fixed display text, message(), which callers embed in their own messages, and a debug form.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vorn/common/container_id.h"
#include "vorn/common/debug.h"
#include "vorn/common/ids.h"
#include "vorn/common/internal_string.h"

namespace vorn {

// Holds exactly one of the alternatives below, chosen at construction. It has to be defined before
// VornError, whose TreeError stores one by value.
class VornTreeError {
public:
    // Alternatives without data are empty structs: the type alone is the information. They still
    // declare operator==, because comparing the variant requires it of every alternative.
    struct CyclicMoveError {
        bool operator==(const CyclicMoveError&) const = default;
    };
    struct InvalidParent {
        bool operator==(const InvalidParent&) const = default;
    };
    struct TreeNodeParentNotFound {
        TreeID id;
        bool operator==(const TreeNodeParentNotFound&) const = default;
    };
    struct TreeNodeNotExist {
        TreeID id;
        bool operator==(const TreeNodeNotExist&) const = default;
    };
    // Both members are uint64_t and length comes first, so IndexOutOfBound{3, 5} means index 5
    // among 3 children. Swapped values compile without complaint.
    struct IndexOutOfBound {
        uint64_t len;
        uint64_t index;
        bool operator==(const IndexOutOfBound&) const = default;
    };
    struct FractionalIndexNotEnabled {
        bool operator==(const FractionalIndexNotEnabled&) const = default;
    };
    struct TreeNodeDeletedOrNotExist {
        TreeID id;
        bool operator==(const TreeNodeDeletedOrNotExist&) const = default;
    };
    using Variant =
        std::variant<CyclicMoveError, InvalidParent, TreeNodeParentNotFound, TreeNodeNotExist,
                     IndexOutOfBound, FractionalIndexNotEnabled, TreeNodeDeletedOrNotExist>;

    // Implicit on purpose of use: a function returning VornTreeError can simply return one of the
    // nested structs. The constraint limits T to what Variant accepts, so a bare string or number
    // is turned down at compile time and does not become an error of some arbitrary kind.
    template <class T>
    requires std::is_constructible_v<Variant, T> VornTreeError(T value)
        : value_(std::move(value)) {}

    const Variant& variant() const { return value_; }
    // Gives a pointer to the payload when T is the alternative held, otherwise null, so the result
    // must be tested before use. It points into this object and is valid only as long as the
    // object lives and is not assigned to. A T that is not one of the alternatives does not
    // compile.
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    std::string message() const;
    // Equal means the same alternative with equal payloads; two different alternatives are unequal
    // even if their data match.
    bool operator==(const VornTreeError&) const = default;

private:
    // There is no default constructor, so an error cannot be created without choosing an
    // alternative.
    Variant value_;
};

// Adding an alternative takes four steps: the struct with its operator==, its entry in Variant, a
// sentence in message() and a form in debug_fmt. The last two are enforced by the compiler,
// because the visits there have no catch-all.
class VornError {
public:
    // Two peers of the same type, expected first. The sentence in message() mentions them the
    // other way round.
    struct UnmatchedContext {
        PeerID expected;
        PeerID found;
        bool operator==(const UnmatchedContext&) const = default;
    };
    struct DecodeVersionVectorError {
        bool operator==(const DecodeVersionVectorError&) const = default;
    };
    struct DecodeError {
        std::string text;
        bool operator==(const DecodeError&) const = default;
    };
    struct DecodeDataCorruptionError {
        bool operator==(const DecodeDataCorruptionError&) const = default;
    };
    struct DecodeChecksumMismatchError {
        bool operator==(const DecodeChecksumMismatchError&) const = default;
    };
    struct IncompatibleFutureEncodingError {
        uint64_t version;
        bool operator==(const IncompatibleFutureEncodingError&) const = default;
    };
    struct JsError {
        std::string text;
        bool operator==(const JsError&) const = default;
    };
    struct LockError {
        bool operator==(const LockError&) const = default;
    };
    struct DuplicatedTransactionError {
        bool operator==(const DuplicatedTransactionError&) const = default;
    };
    // The text says what was missing. An export turns this alternative into its own
    // FrontiersNotFound, whatever kind of thing was being looked up.
    struct NotFoundError {
        std::string text;
        bool operator==(const NotFoundError&) const = default;
    };
    struct TransactionError {
        std::string text;
        bool operator==(const TransactionError&) const = default;
    };
    // Position and length share a type, position first. The info text is appended to the message
    // as a closing sentence and may be empty.
    struct OutOfBound {
        uint64_t pos;
        uint64_t len;
        std::string info;
        bool operator==(const OutOfBound&) const = default;
    };
    struct UsedOpID {
        ID id;
        bool operator==(const UsedOpID&) const = default;
    };
    // Positional initialisation takes the peer, then the last counter, then the current one; the
    // two counters have the same type and are easy to swap.
    struct ConcurrentOpsWithSamePeerID {
        PeerID peer;
        Counter last_counter;
        Counter current;
        bool operator==(const ConcurrentOpsWithSamePeerID&) const = default;
    };
    // Wraps a tree error whole, so a caller can reach the precise cause with get<TreeError>() and
    // then get() on its error member.
    struct TreeError {
        VornTreeError error;
        bool operator==(const TreeError&) const = default;
    };
    struct ArgErr {
        std::string text;
        bool operator==(const ArgErr&) const = default;
    };
    struct AutoCommitNotStarted {
        bool operator==(const AutoCommitNotStarted&) const = default;
    };
    struct StyleConfigMissing {
        InternalString key;
        bool operator==(const StyleConfigMissing&) const = default;
    };
    // Carries free text only. When an export converts it, the text is kept without the "Unknown
    // Error" wrapper.
    struct Unknown {
        std::string text;
        bool operator==(const Unknown&) const = default;
    };
    struct FrontiersNotFound {
        ID id;
        bool operator==(const FrontiersNotFound&) const = default;
    };
    struct ImportWhenInTxn {
        bool operator==(const ImportWhenInTxn&) const = default;
    };
    // Stores a view, not a copy, so the characters must outlive the error and every copy of it. A
    // name assembled at run time in a temporary string would be left dangling; NotImplemented has
    // the same rule.
    struct MisuseDetachedContainer {
        std::string_view method;  // the name of the refused operation, a literal
        bool operator==(const MisuseDetachedContainer&) const = default;
    };
    struct NotImplemented {
        std::string_view what;  // a literal
        bool operator==(const NotImplemented&) const = default;
    };
    struct ReattachAttachedContainer {
        bool operator==(const ReattachAttachedContainer&) const = default;
    };
    struct EditWhenDetached {
        bool operator==(const EditWhenDetached&) const = default;
    };
    struct UndoInvalidIdSpan {
        ID id;
        bool operator==(const UndoInvalidIdSpan&) const = default;
    };
    struct UndoWithDifferentPeerId {
        PeerID expected;
        PeerID actual;
        bool operator==(const UndoWithDifferentPeerId&) const = default;
    };
    struct UndoGroupAlreadyStarted {
        bool operator==(const UndoGroupAlreadyStarted&) const = default;
    };
    struct InvalidJsonSchema {
        bool operator==(const InvalidJsonSchema&) const = default;
    };
    // The position is shown only by the debug form; message() leaves it out. That also goes for
    // the UTF-16 counterpart and for the bounds in EndIndexLessThanStartIndex.
    struct UTF8InUnicodeCodePoint {
        uint64_t pos;
        bool operator==(const UTF8InUnicodeCodePoint&) const = default;
    };
    struct UTF16InUnicodeCodePoint {
        uint64_t pos;
        bool operator==(const UTF16InUnicodeCodePoint&) const = default;
    };
    struct EndIndexLessThanStartIndex {
        uint64_t start;
        uint64_t end;
        bool operator==(const EndIndexLessThanStartIndex&) const = default;
    };
    struct InvalidRootContainerName {
        bool operator==(const InvalidRootContainerName&) const = default;
    };
    struct ImportUpdatesThatDependsOnOutdatedVersion {
        bool operator==(const ImportUpdatesThatDependsOnOutdatedVersion&) const = default;
    };
    struct SwitchToVersionBeforeShallowRoot {
        bool operator==(const SwitchToVersionBeforeShallowRoot&) const = default;
    };
    struct ContainerDeleted {
        ContainerID container;
        bool operator==(const ContainerDeleted&) const = default;
    };
    struct InvalidPeerID {
        bool operator==(const InvalidPeerID&) const = default;
    };
    struct ContainersNotFound {
        std::vector<ContainerID> containers;
        bool operator==(const ContainersNotFound&) const = default;
    };
    struct ImportUnsupportedEncodingMode {
        bool operator==(const ImportUnsupportedEncodingMode&) const = default;
    };

    using Variant = std::variant<
        UnmatchedContext, DecodeVersionVectorError, DecodeError, DecodeDataCorruptionError,
        DecodeChecksumMismatchError, IncompatibleFutureEncodingError, JsError, LockError,
        DuplicatedTransactionError, NotFoundError, TransactionError, OutOfBound, UsedOpID,
        ConcurrentOpsWithSamePeerID, TreeError, ArgErr, AutoCommitNotStarted, StyleConfigMissing,
        Unknown, FrontiersNotFound, ImportWhenInTxn, MisuseDetachedContainer, NotImplemented,
        ReattachAttachedContainer, EditWhenDetached, UndoInvalidIdSpan, UndoWithDifferentPeerId,
        UndoGroupAlreadyStarted, InvalidJsonSchema, UTF8InUnicodeCodePoint, UTF16InUnicodeCodePoint,
        EndIndexLessThanStartIndex, InvalidRootContainerName,
        ImportUpdatesThatDependsOnOutdatedVersion, SwitchToVersionBeforeShallowRoot,
        ContainerDeleted, InvalidPeerID, ContainersNotFound, ImportUnsupportedEncodingMode>;

    // Accepts any of the alternatives implicitly. A VornTreeError does not match, since TreeError
    // is an aggregate with no implicit conversion from it, hence the separate constructor that
    // follows. Conversions do not chain: returning VornTreeError::InvalidParent{} where a
    // VornError is expected fails to compile until it is wrapped in a VornTreeError.
    template <class T>
    requires std::is_constructible_v<Variant, T> VornError(T value) : value_(std::move(value)) {}
    // A tree error is wrapped unchanged in TreeError.
    VornError(VornTreeError error) : value_(TreeError{std::move(error)}) {}

    const Variant& variant() const { return value_; }
    // Null unless T is the alternative held; the pointer refers into this error. Tree alternatives
    // are not found directly, only through TreeError.
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    std::string message() const;
    bool operator==(const VornError&) const = default;

private:
    Variant value_;
};

// A separate and smaller set for exports, with no implicit conversion from VornError;
// encode_error_from_vorn_error does that step explicitly.
class VornEncodeError {
public:
    // Unlike the alternative of the same name in VornError, this one holds text, so it can also
    // describe a version that is not a single ID.
    struct FrontiersNotFound {
        std::string text;  // the missing version, already rendered
        bool operator==(const FrontiersNotFound&) const = default;
    };
    struct ShallowSnapshotIncompatibleWithOldFormat {
        bool operator==(const ShallowSnapshotIncompatibleWithOldFormat&) const = default;
    };
    struct UnknownContainer {
        bool operator==(const UnknownContainer&) const = default;
    };
    // Collects every engine error without a closer match, as well as failures reported by message
    // alone.
    struct InternalError {
        std::string text;
        bool operator==(const InternalError&) const = default;
    };
    using Variant = std::variant<FrontiersNotFound, ShallowSnapshotIncompatibleWithOldFormat,
                                 UnknownContainer, InternalError>;

    template <class T>
    requires std::is_constructible_v<Variant, T> VornEncodeError(T value)
        : value_(std::move(value)) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    std::string message() const;
    bool operator==(const VornEncodeError&) const = default;

private:
    Variant value_;
};

// Declared beside the types so that the debug templates find them by argument-dependent lookup
// when instantiated. A VornTreeError also converts to VornError, but this exact overload wins, so
// it prints without a TreeError wrapper unless it really is inside one.
void debug_fmt(DebugOut& out, const VornTreeError& error);
void debug_fmt(DebugOut& out, const VornError& error);
void debug_fmt(DebugOut& out, const VornEncodeError& error);

// A decoder's refusal of damaged bytes, with what it found.
VornError decode_error(std::string_view text);

// How an export turns an engine error into its own.
VornEncodeError encode_error_from_vorn_error(VornError error);
// An export's internal failure: the message, where it was made, and the backtrace when one is
// captured (see message_with_location).
VornEncodeError encode_error_from_message(
    std::string_view message, std::source_location where = std::source_location::current());

}  // namespace vorn
