// A private copy of one text that moves through the text's history: the text at any version the
// op log holds, and what moving there did to it, read off the document's op log while the
// document's own state stays where it is. It costs what the text holds and what was done to it
// between the versions, not the document. One thread at a time; it holds none of the
// document's locks between calls.
#pragma once

#include <memory>
#include <vector>

#include "vorn/common/container_id.h"
#include "vorn/common/container_idx.h"
#include "vorn/common/errors.h"
#include "vorn/common/ids.h"
#include "vorn/common/result.h"
#include "vorn/common/version.h"
#include "vorn/handler/text_delta.h"
#include "vorn/doc/vorn_doc.h"

namespace vorn {

class RichtextState;

class TextPast {
public:
    // The text as the document's state shows it, at the state's version; empty when the state
    // holds no such text. TransactionError when the open transaction changed it, for then the
    // state holds what no version does. NotFoundError when the document never held it.
    [[nodiscard]] static Result<TextPast, VornError> of(const VornDoc& doc,
                                                        const ContainerID& text);
    TextPast(TextPast&&) noexcept;
    TextPast& operator=(TextPast&&) noexcept;
    ~TextPast();

    // Moves the copy to `target`, a version of the document's op log, and returns what that did
    // to the text as a checkout's event tells it: positions in Unicode characters, inserts and
    // restyled text with every style in force. Refused as a checkout refuses the version; the
    // copy stays where it stood then.
    [[nodiscard]] Result<std::vector<TextDelta>, VornError> move_to(const VornDoc& doc,
                                                                    const VersionVector& target);
    const ContainerID& text() const { return text_; }
    const VersionVector& version() const { return version_; }
    // The ids of its characters, in order.
    std::vector<ID> ids() const;

private:
    TextPast(ContainerID text, ContainerIdx idx, VersionVector version,
             std::unique_ptr<RichtextState> state);

    ContainerID text_;
    ContainerIdx idx_;
    VersionVector version_;
    std::unique_ptr<RichtextState> state_;
};

}  // namespace vorn
