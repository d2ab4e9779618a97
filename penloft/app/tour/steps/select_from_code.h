// The scripted run's step through the Select Takes from Code sheet: it works out the code an
// export of one version would carry, writes on, types a code that names nothing and then the
// export's name into the sheet, selects, and checks that the document came back to the exported
// version on a branch of its own while the path it was on kept its head. Main thread only; one
// task of the run.
#pragma once

#include <string>

#include "penloft/app/tour/run.h"
#include "penloft/core/model/ulid.h"
#include "ui/core/task.h"

namespace penloft::app::tour::select_from_code {

// The id as the history's steps print it: "StepId(Ulid(<its 128 bits in decimal>))".
std::string step_id_text(const core::Ulid& id);

ui::Task<void> run(Run the_run);

}  // namespace penloft::app::tour::select_from_code
