// The problems of a document's choice of takes as the outline pane lists them. Pure function;
// any thread.
#pragma once

#include <string>
#include <vector>

#include "penloft/core/model/document.h"

namespace penloft::shared::outline {

// One text per problem, entries naming missing choice points first, then the choice points in
// document order; empty when the choice of takes is sound.
std::vector<std::string> configuration_error_text(const core::Document& document);

}  // namespace penloft::shared::outline
