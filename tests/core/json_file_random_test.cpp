/*
 * Builds documents with histories from a seed, writes each as JSON, reads the text back and looks
 * for a difference. In run_seed the output of random_file makes two round trips: the whole file,
 * compared as written text, then the document's nodes as a fragment, compared as values. The
 * stored inputs under the fuzz folder go through the same two trips. A seed's fault comes back as
 * a message, and nullopt means that the seed held.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "json_file_support.h"
#include "penloft/core/format/fragment.h"
#include "penloft/core/format/json_file_writer.h"
#include "random_documents.h"
#include "seed_runs.h"
#include "tests/data_folder.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// A random document with a history of states that grow from one another along branches, so
// that states go both in full and as deltas.
file::Loaded random_file(uint64_t seed) {
    RandomDocuments random(seed);
    file::Loaded loaded{random.make(1 + random.below(12)), {}, {}, {}};
    file::LoadedHistory history;
    const size_t count = random.below(30);
    for (size_t n = 0; n < count; ++n) {
        std::optional<Ulid> parent;
        Document state = random.make(1 + random.below(4));
        // Checkpoint 0 has nothing earlier to grow from and keeps its fresh state. A later one
        // that takes a parent picks an index below n, so the parent stands before its child in the
        // file, as the reader needs to rebuild a delta. The child's state is a copy of the
        // parent's with one text node added.
        if (n > 0 && !random.chance(5)) {
            const file::LoadedCheckpoint& from = history.checkpoints[random.below(n)];
            parent = from.id;
            state = from.state;
            state.root.get<SeqNode>()->children.push_back(
                TextNode{Ulid{7, n}, Rope(random.words(3))});
        }
        state.comments.clear();
        state.anchors.clear();
        state.marks.clear();
        // Checkpoint ids start with 9 and the added text nodes with 7, so the two cannot meet. The
        // times run from -2^30 to 2^30 - 1 seconds, on both sides of 1970.
        history.checkpoints.push_back(file::LoadedCheckpoint{
            .id = Ulid{9, n},
            .parent = parent,
            .at = UtcTime{static_cast<int64_t>(random.below(1u << 31)) - (1 << 30), 0},
            .name = random.chance(2) ? std::optional<std::string>(random.words(2)) : std::nullopt,
            .excerpt = random.words(3),
            .auto_made = random.chance(2),
            .state = std::move(state)});
    }
    // With no checkpoints there is no index to draw, so current stays unset.
    if (count > 0) history.current = history.checkpoints[random.below(count)].id;
    if (!random.chance(3)) loaded.history = std::move(history);
    return loaded;
}

// The fault of one seed, if any.
std::optional<std::string> run_seed(uint64_t seed) {
    const file::Loaded loaded = random_file(seed);
    const std::string text = file::write_json(loaded);
    auto back = file::read_json(text);
    if (!back) return "the written file does not read: " + back.error().message();
    if (file::write_json(*back) != text) return std::string("the file read back writes other text");
    if (back->history && back->history->checkpoints.size() != loaded.history->checkpoints.size())
        return std::string("checkpoints were lost");
    Fragment fragment{loaded.document.root.get<SeqNode>()->children, loaded.document.configuration,
                      loaded.document.marks};
    const auto checked = checked_fragment(fragment);
    if (!checked) return "the document's own nodes are refused: " + checked.error();
    const auto fragment_back = fragment_from_json(fragment_to_json(*checked));
    if (!fragment_back || !(*fragment_back == *checked))
        return std::string("the fragment does not read back equal");
    return std::nullopt;
}

std::string file_text(const std::filesystem::path& path) {
    std::stringstream text;
    // The temporary stream lives until the end of the whole expression, so its buffer is still
    // there while it is copied.
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

TEST(JsonFileRandom, FuzzerInputsReadBackToTheSameText) {
    const std::filesystem::path fuzz = test_data_folder() / "fuzz";
    for (const auto& entry : std::filesystem::directory_iterator(fuzz / "json_file")) {
        auto loaded = file::read_json(file_text(entry.path()));
        ASSERT_TRUE(loaded) << entry.path() << ": " << loaded.error().message();
        const std::string text = file::write_json(*loaded);
        // The stored input may be laid out differently from what the writer makes, so the second
        // writing is compared with the first and not with the input.
        EXPECT_EQ(file::write_json(read_ok(text)), text) << entry.path();
    }
    for (const auto& entry : std::filesystem::directory_iterator(fuzz / "fragment")) {
        auto fragment = fragment_from_json(file_text(entry.path()));
        ASSERT_TRUE(fragment) << entry.path() << ": " << fragment.error();
        const auto checked = checked_fragment(std::move(*fragment));
        ASSERT_TRUE(checked) << entry.path();
        EXPECT_EQ(fragment_from_json(fragment_to_json(*checked)), *checked) << entry.path();
    }
}

TEST(JsonFileRandom, WrittenFilesAndFragmentsReadBackToTheSameText) {
    test::expect_seeds_hold("PENLOFT_JSON_SEEDS", 20, run_seed);
}

}  // namespace
}  // namespace penloft::core
