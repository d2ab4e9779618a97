// Today's date where the writer is, as names of kept files show it. Any thread.
#pragma once

#include <string>

namespace penloft::shared::document {

// "2026-12-17": the local date now.
std::string local_date_today();

}  // namespace penloft::shared::document
