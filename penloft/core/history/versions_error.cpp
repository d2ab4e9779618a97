/*
 * Turns a VersionsError into one sentence of text. The visitor has one lambda for each alternative
 * of the variant, so a new alternative without its own lambda fails to compile.
 */
#include "penloft/core/history/versions_error.h"

#include <fmt/format.h>

#include "vorn/common/overloaded.h"

namespace penloft::core {

using vorn::Overloaded;

std::string VersionsError::message() const {
    // Asking for version 31 when there are 20 reads "there is no version 1f: the penloft has 20
    // versions": the first number is hexadecimal, the count decimal.
    return std::visit(Overloaded{
                          [](const NoSuchVersion& e) {
                              // The number asked for reads as it does in a version's code.
                              return fmt::format(
                                  "there is no version {}: the penloft has {} versions",
                                  e.asked.get_str(16), e.count.get_str());
                          },
                          [](const NoSuchTake& e) {
                              return fmt::format("choice point {} has no take {}",
                                                 e.alt.to_string(), e.take.to_string());
                          },
                          [](const NoTakes& e) {
                              return fmt::format("choice point {} has no takes", e.alt.to_string());
                          },
                      },
                      value_);
}

}  // namespace penloft::core
