// Clicking the fold of a paragraph's outline row twice, as a writer opening and closing it would:
// the first click on the closed row opens it and takes the caret to the paragraph, the second
// closes it and leaves the caret. Main thread only; both clicks happen in one window update,
// with no frame drawn between them.
#pragma once

#include "penloft/app/tour/run.h"

namespace penloft::app::tour {

// Works on the first paragraph row with rows under it, printing "drive: fold   click 1 opened
// it: …" and "drive: fold   click 2 closed it: …"; "drive: fold   no paragraph carries a
// variant" when there is none.
void fold_twice(const Run& run);

}  // namespace penloft::app::tour
