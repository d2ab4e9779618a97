// RichtextState: one text container's state as the document state keeps it: the inner rich-text
// state (built, or still as decoded), the container's index, the document's shared style
// configuration and a count of changes. It applies the diffs of version moves and the ops of
// local transactions. No lock of its own: the document state's lock guards it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "vorn/common/container_id.h"
#include "vorn/common/container_idx.h"
#include "vorn/common/errors.h"
#include "vorn/common/ids.h"
#include "vorn/common/internal_string.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/op.h"
#include "vorn/common/result.h"
#include "vorn/common/value.h"
#include "vorn/delta/text_delta.h"
#include "vorn/doc/config.h"
#include "vorn/state/richtext/lazy_richtext_state.h"
#include "vorn/state/richtext/richtext_elem_delta.h"
#include "vorn/state/richtext/richtext_state_loader.h"

namespace vorn {

// What the text delta of a style change gives the restyled text: every style in force there,
// as views that mirror events need, or only the keys the change touched, as a revert needs: a
// revert that set the others again would take them over from later writers, and add an op to
// each of them every time.
enum class StyleReport { InForce, ChangedKeys };

class RichtextState {
public:
    // Empty, as if decoded: a first insert of text is kept so, and anything else builds it.
    RichtextState(ContainerIdx idx, std::shared_ptr<StyleConfigCell> config);
    // As decoded; built when first needed.
    RichtextState(ContainerIdx idx, std::shared_ptr<StyleConfigCell> config,
                  richtext::RichtextStateLoader loader);

    ContainerIdx idx() const { return idx_; }
    const std::shared_ptr<StyleConfigCell>& config() const { return config_; }
    // Raised once by every apply call, and once more by every style that
    // apply_diff_and_convert closes; wraps after four billion.
    uint32_t change_counter() const { return change_counter_; }

    bool is_built() const { return inner_.is_built(); }
    const richtext::LazyRichtextState& inner() const { return inner_; }
    // The inner state, built first when it is still as decoded.
    richtext::RichtextState& built() { return inner_.get(); }

    // Applies a diff in entity positions; it must fit the text (fatal otherwise). A diff that
    // only appends text to an unbuilt state without styles joins the decoded elements and the
    // state stays unbuilt; a long diff over an unstyled text rebuilds the element tree in one
    // merge, leaving no style range map. Anything else is applied item by item.
    void apply_diff(const richtext::RichtextDiff& diff);
    // Applies the diff item by item and returns it as the text delta of an event: positions in
    // visible text, inserts with the attributes they took, restyled text with the attributes
    // `report` asks for (a key mapped to null lost its style there). Retains alone leave an
    // unbuilt state unbuilt.
    TextDeltaRope apply_diff_and_convert(const richtext::RichtextDiff& diff,
                                         StyleReport report = StyleReport::InForce);
    // An op of an open transaction made by `id`: text inserts, deletes and style starts act;
    // style ends and sets only count. Value inserts, moves and non-list contents are fatal.
    // Never fails; the list of containers is always empty.
    [[nodiscard]] Result<std::vector<ContainerID>, VornError> apply_local_op(
        const OpContent& content, IdFull id);
    // What apply_local_op does with a text insert or a delete, for a caller that holds the
    // content itself.
    void apply_local_insert(const ListOpContent::InsertText& insert, IdFull id);
    void apply_local_delete(const DeleteSpan& span);

    // The whole text as inserts, one per run of equal attributes. Builds the state.
    TextDeltaRope to_diff();
    // The length in characters of a text without style anchors; none for one that has them.
    // An unbuilt state stays unbuilt.
    std::optional<uint64_t> plain_len() const;
    // The plain text as a string value; an unbuilt state stays unbuilt.
    VornValue get_value() const { return inner_.get_text_value(); }

private:
    // Appends the diff's text to the decoded elements when that is all it does.
    bool try_append(const richtext::RichtextDiff& diff);
    void apply_item_by_item(richtext::RichtextState& state, const richtext::RichtextDiff& diff);
    void rebuild_by_merging(const richtext::RichtextState& state,
                            const richtext::RichtextDiff& diff);

    ContainerIdx idx_;
    // Beside the index in one word: every text of a document holds a state.
    uint32_t change_counter_ = 0;
    std::shared_ptr<StyleConfigCell> config_;
    richtext::LazyRichtextState inner_;
};

// Boxed in every text's slot, with a lone element in place: 104 bytes take the heap's 112-byte
// chunk, where an 80-byte chunk and a 64-byte one for the element took 144.
static_assert(sizeof(RichtextState) <= 104);

// The collector that apply_diff_and_convert hands to deletes: the key of every removed style
// anchor, Start or End, goes into `keys`; removed text is dropped.
void collect_removed_style_key(HashSet<InternalString>& keys, richtext::RichtextElem&& removed);

}  // namespace vorn
