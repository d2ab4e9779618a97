/*
 * Builds the message by visiting the stored alternative. There is no catch-all handler, so a new
 * kind of error does not compile until it has its text here.
 */
#include "penloft/core/import/import_error.h"

#include <fmt/format.h>

#include "vorn/common/overloaded.h"

namespace penloft::core::import {

std::string ImportError::message() const {
    return std::visit(vorn::Overloaded{
                          [](const Read& e) {
                              return fmt::format("could not read {}: {}", e.name,
                                                 e.error.message());
                          },
                          [](const NoReader& e) { return fmt::format("no reader for {}", e.name); },
                          [](const Format& e) {
                              // With the name a reader leaves empty, this would read "could not
                              // import : reason".
                              return fmt::format("could not import {}: {}", e.name, e.reason);
                          },
                      },
                      value_);
}

}  // namespace penloft::core::import
