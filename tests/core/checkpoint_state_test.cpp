#include "penloft/core/format/checkpoint_state.h"

#include <gtest/gtest.h>

#include "doc_builders.h"
#include "json_file_support.h"
#include "penloft/core/format/json_file_writer.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// Which checkpoints of the written history carry "state" ('S') and which "delta" ('D').
std::string stored_forms(const std::vector<file::LoadedCheckpoint>& checkpoints) {
    file::Loaded loaded{
        document(seq(1, {})), {}, {}, file::LoadedHistory{std::nullopt, checkpoints}};
    const std::string text = file::write_json(loaded);
    std::string forms;
    // Each checkpoint's "auto" stands just before its "state" or "delta".
    for (size_t at = text.find("\"auto\""); at != std::string::npos;
         at = text.find("\"auto\"", at + 1))
        forms += text.find("\"state\"", at) < text.find("\"delta\"", at) ? 'S' : 'D';
    // Reading back gives every state again.
    const file::Loaded back = read_ok(text);
    EXPECT_EQ(back.history->checkpoints.size(), checkpoints.size());
    for (size_t i = 0; i < checkpoints.size() && i < back.history->checkpoints.size(); ++i)
        EXPECT_EQ(file::state_text(back.history->checkpoints[i].state, back.ids),
                  file::state_text(checkpoints[i].state, {}));
    return forms;
}

file::LoadedCheckpoint checkpoint(uint64_t n, std::optional<uint64_t> parent, std::string words) {
    return file::LoadedCheckpoint{
        .id = id(1000 + n),
        .parent = parent ? std::optional<Ulid>(id(1000 + *parent)) : std::nullopt,
        .at = {},
        .name = {},
        .excerpt = "",
        .auto_made = false,
        .state = document(seq(1, {text(2, std::move(words))}))};
}

TEST(CheckpointStates, ChainsRestartInFullAfterNineteenDeltas) {
    std::vector<file::LoadedCheckpoint> chain;
    for (uint64_t n = 0; n < 25; ++n)
        chain.push_back(checkpoint(n, n == 0 ? std::nullopt : std::optional<uint64_t>(n - 1),
                                   "one two three four five six " + std::to_string(n)));
    EXPECT_EQ(stored_forms(chain), "S" + std::string(19, 'D') + "S" + std::string(4, 'D'));
}

TEST(CheckpointStates, DeltasArePickedOnlyWhereTheyPayAndTheReaderCanRebuildThem) {
    const std::string long_text(100, 'a');
    EXPECT_EQ(stored_forms({checkpoint(0, {}, long_text), checkpoint(1, 0, long_text)}), "SD");
    // A change of almost all of it is stored whole, and its children count from it.
    file::LoadedCheckpoint other_shape = checkpoint(1, 0, long_text);
    other_shape.state = document(seq(5, {text(6, std::string(100, 'b'))}), {{5, 6}});
    file::LoadedCheckpoint child = other_shape;
    child.id = id(1002);
    child.parent = id(1001);
    file::LoadedCheckpoint first = checkpoint(0, {}, long_text);
    first.state = document(text(2, long_text));
    EXPECT_EQ(stored_forms({first, other_shape, child}), "SSD");
    // A parent named but not among the checkpoints, or standing later, gives no delta.
    EXPECT_EQ(stored_forms({checkpoint(1, 7, long_text), checkpoint(2, 3, long_text),
                            checkpoint(3, {}, long_text)}),
              "SSS");
}

TEST(CheckpointStates, DeltasKeepSurrogatePairsWhole) {
    const std::string same = "{\"x\":\"abc\"}";
    EXPECT_EQ(file::state_delta(same, same), (file::StateDelta{same.size(), 0, ""}));
    // U+1F600 and U+1F601 share their high surrogate.
    const file::StateDelta delta = file::state_delta("a\xF0\x9F\x98\x80z", "a\xF0\x9F\x98\x81z");
    EXPECT_EQ(delta, (file::StateDelta{1, 1, "\xF0\x9F\x98\x81"}));
    EXPECT_EQ(file::apply_delta("a\xF0\x9F\x98\x80z", delta), "a\xF0\x9F\x98\x81z");
    EXPECT_EQ(file::apply_delta("a\xF0\x9F\x98\x80z", {2, 0, ""}), "a\xEF\xBF\xBD");
    EXPECT_EQ(file::apply_delta("abc", {99, 99, "x"}), "abcx");
    EXPECT_EQ(file::utf16_length("a\xC3\xA9\xF0\x9F\x98\x80"), 4u);
}

}  // namespace
}  // namespace penloft::core
