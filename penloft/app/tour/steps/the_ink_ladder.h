// The scripted run's ink ladder step: on its own copy of the sample document it shows the order
// of inks the document view draws prose in: variants in the accent (one inside a heading), a
// hover that offers a variant's name without changing how anything is drawn, a selection, the
// tick of an empty alternative, the caret at a take's trailing edge in the take's ink or the
// reader's by how it arrived, and an alternative ghosted into the prose by the alternatives
// list without changing the document. Main thread only; one task of the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "penloft/app/tour/run.h"
#include "penloft/core/model/ulid.h"
#include "penloft/shared/text/document_text.h"
#include "ui/core/task.h"

namespace penloft::app::tour::the_ink_ladder {

enum class RunKind : uint8_t { Plain, Variant, Ghost };

struct KindRun {
    uint64_t length = 0;
    RunKind kind = RunKind::Plain;
    bool operator==(const KindRun&) const = default;
};

// Each block of the text cut into plain stretches and the stretches of choice points, in bytes;
// those of `ghosted` are ghosts. An empty stretch of a choice point is no run.
std::vector<std::vector<KindRun>> block_runs(const shared::DocumentText& text,
                                             const std::optional<core::Ulid>& ghosted);

// "[(12, Plain), (5, Variant)]".
std::string runs_text(const std::vector<KindRun>& runs);

ui::Task<void> run(Run the_run);

}  // namespace penloft::app::tour::the_ink_ladder
