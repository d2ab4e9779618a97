// What the scripted run relies on in its two example documents, gathered in one place: the
// steps that work on the orchard look its forks and phrases up and stop the run when one is
// missing, so a test holds the examples to this list first. Pure; any thread.
#pragma once

#include <string>
#include <vector>

#include "penloft/core/format/json_file_reader.h"
#include "penloft/core/model/document.h"

namespace penloft::app::tour::examples {

// Each need of the orchard example that `orchard` does not meet, by the sentence that says it;
// empty when it meets them all.
std::vector<std::string> orchard_unmet(const core::Document& orchard);
// The same for the first-frost example, read from its file.
std::vector<std::string> first_frost_unmet(const core::file::Loaded& frost);

}  // namespace penloft::app::tour::examples
