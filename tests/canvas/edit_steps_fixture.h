// A long shown text and the edits a writer makes to it, each made from the text before it: typing
// and erasing through the view's splices (the text names the block it changed), and Enter,
// joining, deleting across blocks and undoing an Enter as texts made anew with the ids kept.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "penloft/shared/spans/apply.h"
#include "tests/canvas/canvas_fixture.h"

namespace penloft::canvas::testing {

// The paragraphs under their ids and the shown text made of them.
struct EditedDocument {
    std::vector<std::string> paragraphs;
    std::vector<core::Ulid> ids;
    std::shared_ptr<const shared::DocumentText> text;
};

// A heading every 20 paragraphs, a list item every 7 and a bold word every 5, as blocks and
// marks stand in a long document.
inline std::shared_ptr<const shared::DocumentText> dressed_text(const std::vector<std::string>& paragraphs,
                                                                const std::vector<core::Ulid>& ids) {
    auto text = make_text(paragraphs);
    for (size_t i = 0; i < text.blocks.size(); ++i) {
        auto& block = text.blocks[i];
        block.id = ids[i];
        if (i % 20 == 0) {
            block.section_start = true;
            block.section_level = 2;
        } else if (i % 7 == 3) {
            block.label = {1, 1, shared::ListKind::Bulleted};
        }
        if (i % 5 == 1 && block.end - block.start >= 4) {
            text.spans.push_back({block.start, block.start + 4, core::Mark::Strong});
        }
    }
    return share(std::move(text));
}

inline EditedDocument long_document(size_t count) {
    EditedDocument document;
    for (size_t i = 0; i < count; ++i) {
        document.paragraphs.push_back("paragraph " + std::to_string(i) + " teh words of it");
        document.ids.push_back(block_id(i));
    }
    document.text = dressed_text(document.paragraphs, document.ids);
    return document;
}

// `document` with `removed` characters erased from the end of block `block`, then `inserted`
// typed there, as the view's text follows a key.
inline EditedDocument typed_at_end(const EditedDocument& document, size_t block, uint64_t removed,
                                   const std::string& inserted) {
    const shared::DocumentText& text = *document.text;
    shared::spans::TextSplice splice;
    splice.kind = 1;
    splice.node = document.ids[block];
    const uint64_t start = text.char_of_byte(text.blocks[block].start);
    const uint64_t end = text.char_of_byte(text.blocks[block].end);
    splice.position = end - removed;
    splice.removed = removed;
    splice.offset_in_node = splice.position - start;
    splice.node_length = end - start;
    splice.inserted = inserted;
    auto edited = shared::spans::apply(text, std::span(&splice, 1), {});
    if (!edited) ADD_FAILURE() << "the key could not be placed";
    EditedDocument out = document;
    std::string& paragraph = out.paragraphs[block];
    paragraph.resize(paragraph.size() - removed);
    paragraph += inserted;
    out.text = share(std::move(*edited));
    return out;
}

// `document` with its paragraphs and ids changed by `change`, made anew.
inline EditedDocument remade(const EditedDocument& document,
                             const std::function<void(std::vector<std::string>&, std::vector<core::Ulid>&)>& change) {
    EditedDocument out = document;
    change(out.paragraphs, out.ids);
    out.text = dressed_text(out.paragraphs, out.ids);
    return out;
}

struct EditStep {
    const char* name;
    std::function<EditedDocument(const EditedDocument&)> edit;
};

// Each step is made from the one before it, starting at a document of 300 paragraphs.
inline std::vector<EditStep> edit_steps() {
    return {
        {"typing at the end", [](const auto& d) { return typed_at_end(d, d.ids.size() - 1, 0, "a"); }},
        {"erasing at the end", [](const auto& d) { return typed_at_end(d, d.ids.size() - 1, 1, ""); }},
        {"typing at the top", [](const auto& d) { return typed_at_end(d, 0, 0, "b"); }},
        {"typing in the middle", [](const auto& d) { return typed_at_end(d, 150, 0, " wrod"); }},
        {"typing at a run's last block", [](const auto& d) { return typed_at_end(d, 127, 0, "c"); }},
        {"Enter in the middle",
         [](const auto& d) {
             return remade(d, [](auto& paragraphs, auto& ids) {
                 std::string& head = paragraphs[150];
                 const std::string tail = head.substr(5);
                 head.resize(5);
                 paragraphs.insert(paragraphs.begin() + 151, tail);
                 ids.insert(ids.begin() + 151, core::Ulid{77, 1});
             });
         }},
        {"typing in the new block", [](const auto& d) { return typed_at_end(d, 151, 0, "d"); }},
        {"undoing the Enter",
         [](const auto& d) {
             return remade(d, [](auto& paragraphs, auto& ids) {
                 paragraphs[150] += paragraphs[151];
                 paragraphs.erase(paragraphs.begin() + 151);
                 ids.erase(ids.begin() + 151);
             });
         }},
        {"joining two blocks",
         [](const auto& d) {
             return remade(d, [](auto& paragraphs, auto& ids) {
                 paragraphs[40] += paragraphs[41];
                 paragraphs.erase(paragraphs.begin() + 41);
                 ids.erase(ids.begin() + 41);
             });
         }},
        {"deleting across blocks",
         [](const auto& d) {
             return remade(d, [](auto& paragraphs, auto& ids) {
                 paragraphs[60] = paragraphs[60].substr(0, 4) + paragraphs[75].substr(6);
                 paragraphs.erase(paragraphs.begin() + 61, paragraphs.begin() + 76);
                 ids.erase(ids.begin() + 61, ids.begin() + 76);
             });
         }},
        {"typing after the deletion", [](const auto& d) { return typed_at_end(d, d.ids.size() - 2, 0, "e"); }},
        {"undoing the typing", [](const auto& d) { return typed_at_end(d, d.ids.size() - 2, 1, ""); }},
    };
}

}  // namespace penloft::canvas::testing
