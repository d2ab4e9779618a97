// The sample the settings window sets in the composer face: a few paragraphs of a story whose
// choice points show one take each. Main thread only.
#pragma once

#include <memory>
#include <string_view>

#include "penloft/canvas/reading/reading.h"

namespace penloft::app::settings::window {

// The sample as a JSON document file.
std::string_view sample_document_text();

// The sample's reading content; none when the text does not read.
std::shared_ptr<const canvas::reading::Reading> read_sample_document();

}  // namespace penloft::app::settings::window
