// The notes an undo reads are the notes the meta map holds now, however often it read them
// before: a note rewritten under its key, taken back or added reads as it stands.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "penloft/core/model/moves.h"
#include "penloft/core/model/note_cache.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using Entries = std::vector<std::pair<std::string, std::string>>;

vorn::VornValue meta_of(const Entries& entries) {
    vorn::ValueMap map;
    for (const auto& [key, text] : entries) map.emplace(key, vorn::VornValue::from_str(text));
    return vorn::VornValue::from_map(std::move(map));
}

// What each note says, in an order of its own, so that two reads compare whatever order the
// map gives.
std::vector<std::string> said(const std::vector<ReadNote>& notes) {
    std::vector<std::string> out;
    for (const ReadNote& read : notes)
        out.push_back(std::to_string(static_cast<int>(read.kind)) + " " + move_value(*read.note));
    std::ranges::sort(out);
    return out;
}

const vorn::ID move{1, 10};
const Ulid target{0, 2};
const std::string enter_note = move_value({14, {{1, 3}, {1, 4}}, {{target, {{1, 11}, {1, 12}}}}, true});
// The same move's note once its undo named the characters it gave back as the copies.
const std::string undone_note =
    move_value({14, {{1, 3}, {1, 4}}, {{Ulid{0, 1}, {{1, 20}, {1, 21}}}}, true});
const std::string fork_note = move_value({0, {{1, 5}}, {{Ulid{0, 7}, {{1, 30}}}}, std::nullopt});
const std::string repair_note = move_value({0, {{2, 0}}, {{target, {{1, 40}}}}, std::nullopt});

TEST(NoteCache, ReadsEachNoteAsTheMapHoldsItNow) {
    const struct {
        const char* name;
        Entries before;
        Entries after;
    } cases[] = {
        {"a note rewritten under its key", {{move_key(move), enter_note}},
         {{move_key(move), undone_note}}},
        {"a note taken back", {{move_key(move), enter_note}, {fork_copy_key({1, 9}), fork_note}},
         {{fork_copy_key({1, 9}), fork_note}}},
        {"a note added beside", {{move_key(move), enter_note}},
         {{move_key(move), enter_note}, {repair_key(move, 2), repair_note}}},
        {"an unreadable note rewritten readable", {{move_key(move), "not a note"}},
         {{move_key(move), enter_note}}},
        {"a readable note rewritten unreadable", {{move_key(move), enter_note}},
         {{move_key(move), "not a note"}}},
        {"a note kept, among attributes that are no notes",
         {{"kind", "text"}, {move_key(move), enter_note}},
         {{"kind", "text"}, {move_key(move), enter_note}, {"ulid", "x"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NoteCache notes;
        NoteCache fresh;
        const vorn::TreeID holder{1, 0};
        (void)notes.notes_of(holder, meta_of(c.before));
        EXPECT_EQ(said(notes.notes_of(holder, meta_of(c.after))),
                  said(fresh.notes_of(holder, meta_of(c.after))));
    }
}

TEST(NoteCache, TellsMovesForksAndRepairsApart) {
    NoteCache notes;
    const auto read = notes.notes_of(
        {1, 0}, meta_of({{move_key(move), enter_note},
                         {fork_copy_key({1, 9}), fork_note},
                         {repair_key(move), repair_note},
                         {"kind", "text"}}));
    EXPECT_EQ(said(read), (std::vector<std::string>{"0 " + enter_note, "1 " + fork_note,
                                                    "2 " + repair_note}));
}

// One holder's notes are not another's, though their keys are the same.
TEST(NoteCache, KeepsEachHoldersNotesApart) {
    NoteCache notes;
    (void)notes.notes_of({1, 0}, meta_of({{move_key(move), enter_note}}));
    EXPECT_EQ(said(notes.notes_of({1, 5}, meta_of({{move_key(move), undone_note}}))),
              std::vector<std::string>{"0 " + undone_note});
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::core
