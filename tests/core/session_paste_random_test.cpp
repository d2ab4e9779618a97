// Random copies pasted at random places of random documents: the document then reads as before
// with the fragment's text at the caret, its caches equal a rebuild, and one undo restores it;
// so does random plain text with its line feeds.
// PENLOFT_PASTE_SEEDS="first count" runs other seeds.
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "doc_shape.h"
#include "penloft/core/plain_text/chars.h"
#include "penloft/core/plain_text/text_of_nodes.h"
#include "penloft/core/session/session.h"
#include "random_documents.h"
#include "seed_runs.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

std::u32string chars_of(const DocNode& root, const AltConfiguration& configuration) {
    const auto text = text_of_nodes(root, configuration);
    return text ? to_chars(*text) : U"<unreadable>";
}

std::optional<std::string> run_seed(uint64_t seed) {
    RandomDocuments random(seed);
    const Document doc = random.make(6);
    Session session = Session::from_document(doc);
    const uint64_t length = session.projection()->len;
    if (length == 0) return std::nullopt;
    const uint64_t a = random.below(length + 1);
    const uint64_t b = random.below(length + 1);
    session.place_caret(a, true);
    session.move_caret(std::nullopt, a, b, true);
    const std::optional<Fragment> copied = session.copy_fragment();
    // A range inside one marker, or over empty texts only, copies nothing.
    if (!copied) return std::nullopt;
    const std::u32string pasted = chars_of(SeqNode{Ulid{}, copied->nodes}, copied->configuration);

    const uint64_t at = random.below(length + 1);
    session.place_caret(at, random.chance(2));
    if (!session.caret()) return std::nullopt;
    const uint64_t where = session.caret_offset(*session.projection());
    const std::u32string before = chars_of(doc.root, doc.configuration);
    const auto done = session.paste(*copied);
    if (!done) {
        if (done.error() == SessionError(SessionError::ParagraphBreakInAlt{})) return std::nullopt;
        return "paste at " + std::to_string(at) + " failed: " + done.error().message();
    }
    const std::u32string expected = before.substr(0, where) + pasted + before.substr(where);
    if (chars_of(session.document().root, session.document().configuration) != expected) {
        return "copying " + std::to_string(a) + ".." + std::to_string(b) + " to " +
               std::to_string(where) + " gives " + shape(session.document());
    }
    const auto read = session.peer().document();
    if (!read || !(session.document() == *read))
        return "the cached document differs from the peer's";
    if (entries(*session.projection()) !=
        entries(Projection::build(read->root, read->configuration))) {
        return "the projection differs from a rebuild";
    }
    if (!session.undo() || !(session.document() == doc))
        return "undo does not restore the document";
    return std::nullopt;
}

// Lines parted by runs of one to three LF; the document reads a run of two or more as one
// paragraph break.
std::optional<std::string> run_text_seed(uint64_t seed) {
    RandomDocuments random(seed);
    const Document doc = random.make(4);
    Session session = Session::from_document(doc);
    std::string text;
    std::string reads;
    for (size_t line = 0, lines = 1 + random.below(5); line < lines; ++line) {
        // Never empty, so that runs of LF do not meet.
        const std::string words = "w" + random.words(3);
        text += words;
        reads += words;
        if (line + 1 == lines && random.chance(2)) break;
        const size_t feeds = 1 + random.below(3);
        text += std::string(feeds, '\n');
        reads += feeds == 1 ? "\n" : "\n\n";
    }
    session.place_caret(random.below(session.projection()->len + 1), random.chance(2));
    if (!session.caret()) return std::nullopt;
    const uint64_t where = session.caret_offset(*session.projection());
    const auto done = session.paste_text(text);
    if (!done) {
        if (done.error() == SessionError(SessionError::ParagraphBreakInAlt{})) return std::nullopt;
        return "pasting failed: " + done.error().message();
    }
    const std::u32string before = chars_of(doc.root, doc.configuration);
    const std::u32string expected =
        before.substr(0, where) + to_chars(reads) + before.substr(where);
    if (chars_of(session.document().root, session.document().configuration) != expected) {
        return "pasting at " + std::to_string(where) + " gives " + shape(session.document());
    }
    if (!session.undo() || !(session.document() == doc))
        return "undo does not restore the document";
    return std::nullopt;
}

TEST(SessionPasteRandom, PlainTextReadsAsItsLinesAndParagraphs) {
    test::expect_seeds_hold("PENLOFT_PASTE_SEEDS", 40, run_text_seed);
}

TEST(SessionPasteRandom, CopiesPastedElsewhereReadTheSame) {
    test::expect_seeds_hold("PENLOFT_PASTE_SEEDS", 40, run_seed);
}

}  // namespace
}  // namespace penloft::core
