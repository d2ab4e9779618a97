/*
 * Checks the document's configuration against its root and gives the message of each problem
 * found, in the order the validator reports them; a configuration that passes gives an empty list.
 */
#include "penloft/shared/outline/configuration_texts.h"

#include "penloft/core/history/versions_numbering.h"

namespace penloft::shared::outline {

std::vector<std::string> configuration_error_text(const core::Document& document) {
    std::vector<std::string> texts;
    const auto checked =
        core::versions::validate_configuration(document.root, document.configuration);
    if (checked) return texts;
    for (const core::ConfigurationProblem& problem : checked.error())
        texts.push_back(problem.message());
    return texts;
}

}  // namespace penloft::shared::outline
