/*
 * Words each kind of configuration problem for the user and joins a list of them into one line.
 */
#include "penloft/core/history/configuration_problems.h"

#include <fmt/format.h>

#include "vorn/common/overloaded.h"

namespace penloft::core {

using vorn::Overloaded;

std::string ConfigurationProblem::message() const {
    // The visitor needs a lambda for each alternative of Variant; adding an alternative without
    // one does not compile.
    return std::visit(
        Overloaded{
            [](const MissingChild& e) {
                return fmt::format("Invalid configuration: alt {} references missing child {}",
                                   e.alt.to_string(), e.child.to_string());
            },
            [](const Orphan& e) {
                return fmt::format("Orphan configuration: references non-existent alt {}",
                                   e.alt.to_string());
            },
            [](const EmptyAlt& e) {
                return fmt::format("Empty alternative: alt {} has no children", e.alt.to_string());
            },
        },
        value_);
}

std::string configuration_problems_text(std::span<const ConfigurationProblem> problems) {
    std::string text;
    for (size_t i = 0; i < problems.size(); ++i) {
        // The separator goes before each text but the first, so no problems give an empty string
        // and one problem gives its bare text.
        if (i > 0) text += "; ";
        text += problems[i].message();
    }
    return text;
}

}  // namespace penloft::core
