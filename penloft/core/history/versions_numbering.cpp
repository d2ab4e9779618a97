/*
 * Converts between a choice of takes and a version number by way of a Shape, the reduced tree that
 * shape() builds from a document node. At an Alt the takes own consecutive ranges of numbers that
 * start at their bases; at a Seq the children are digits whose radices are their counts. number_of
 * puts a number together and apply_number splits it by the same rules, so the two must change
 * together. validate_configuration needs no Shape: it checks a configuration against the document
 * itself.
 */
#include "penloft/core/history/versions_numbering.h"

#include <algorithm>

#include "vorn/common/result.h"

namespace penloft::core::versions {

namespace {

// Reports an alt before its descendants. An empty alt that also has an entry gives two problems,
// EmptyAlt and then MissingChild.
void check_alts(const DocNode& node, const AltConfiguration& configuration,
                std::vector<ConfigurationProblem>& problems) {
    const auto* children = node.children();
    if (const auto* alt = node.get<AltNode>()) {
        if (alt->children.empty()) problems.push_back(ConfigurationProblem::EmptyAlt{node.id()});
        if (const auto entry = configuration.find(node.id()); entry != configuration.end()) {
            const bool held =
                std::any_of(alt->children.begin(), alt->children.end(),
                            [&](const DocNode& take) { return take.id() == entry->second; });
            if (!held)
                problems.push_back(ConfigurationProblem::MissingChild{node.id(), entry->second});
        }
    }
    if (children) {
        for (const DocNode& child : *children)
            check_alts(child, configuration, problems);
    }
}

// Needs a number from 0 up to, but not including, shape.count; the recursion keeps this true for
// the children. With takes of counts 2, 3 and 1 the bases are 0, 2 and 5, so number 4 picks the
// second take and passes 4 - 2 = 2 into it.
void apply_number(const Shape& shape, mpz_class number, AltConfiguration& configuration) {
    if (shape.kind == Shape::Kind::Alt) {
        // The last take whose base is not above the number.
        const auto take = std::upper_bound(shape.bases.begin(), shape.bases.end(), number) - 1;
        // The first base is 0, so the search ends past it and the step back stays inside the
        // vector.
        const size_t index = static_cast<size_t>(take - shape.bases.begin());
        configuration[shape.alt] = shape.takes[index];
        apply_number(shape.children[index], number - *take, configuration);
        return;
    }
    for (const Shape& child : shape.children) {
        mpz_class digit;
        // The quotient stays in number and the remainder is this child's digit. With child counts
        // 2 and 3, number 5 gives digit 1 and leaves 2, which gives digit 2.
        mpz_fdiv_qr(number.get_mpz_t(), digit.get_mpz_t(), number.get_mpz_t(),
                    child.count.get_mpz_t());
        apply_number(child, digit, configuration);
    }
}

}  // namespace

std::expected<void, std::vector<ConfigurationProblem>> validate_configuration(
    const DocNode& root, const AltConfiguration& configuration) {
    UlidSet alts;
    collect_alts(root, alts);
    std::vector<ConfigurationProblem> problems;
    for (const auto& [alt, take] : configuration)
        if (!alts.contains(alt)) problems.push_back(ConfigurationProblem::Orphan{alt});
    check_alts(root, configuration, problems);
    if (problems.empty()) return {};
    return std::unexpected(std::move(problems));
}

std::expected<Shape, VersionsError> shape(const DocNode& node) {
    Shape result;
    if (const auto* alt = node.get<AltNode>()) {
        if (alt->children.empty()) return std::unexpected(VersionsError::NoTakes{node.id()});
        result.kind = Shape::Kind::Alt;
        result.alt = node.id();
        result.count = 0;
        for (const DocNode& take : alt->children) {
            Shape inner = TRY(shape(take));
            result.takes.push_back(take.id());
            // Stored before this take's count is added, so the base is the number of versions in
            // the takes before it.
            result.bases.push_back(result.count);
            result.count += inner.count;
            result.children.push_back(std::move(inner));
        }
        return result;
    }
    if (const auto* children = node.children()) {
        for (const DocNode& child : *children) {
            Shape inner = TRY(shape(child));
            // Such a child would multiply the count by 1, so dropping it changes no number. The
            // Alt branch keeps its trivial takes, as they are versions of their own.
            if (inner.kind == Shape::Kind::Seq && inner.children.empty()) continue;
            result.count *= inner.count;
            result.children.push_back(std::move(inner));
        }
    }
    return result;
}

// An Alt adds up its takes and a Seq multiplies its children, so an Alt with every take left out
// gives 0 and brings the Seqs around it to 0.
mpz_class count_without(const Shape& shape, const UlidSet& left_out) {
    mpz_class count = shape.kind == Shape::Kind::Alt ? 0 : 1;
    for (size_t i = 0; i < shape.children.size(); ++i) {
        if (shape.kind == Shape::Kind::Alt) {
            if (!left_out.contains(shape.takes[i]))
                count += count_without(shape.children[i], left_out);
            continue;
        }
        count *= count_without(shape.children[i], left_out);
        if (count == 0) break;
    }
    return count;
}

// Entries for choice points inside takes that are not chosen are not looked at, so a wrong take
// there raises no error.
std::expected<mpz_class, VersionsError> number_of(const Shape& shape,
                                                  const AltConfiguration& configuration) {
    if (shape.kind == Shape::Kind::Alt) {
        size_t index = 0;
        if (const auto entry = configuration.find(shape.alt); entry != configuration.end()) {
            const auto take = std::find(shape.takes.begin(), shape.takes.end(), entry->second);
            if (take == shape.takes.end())
                return std::unexpected(VersionsError::NoSuchTake{shape.alt, entry->second});
            index = static_cast<size_t>(take - shape.takes.begin());
        }
        return shape.bases[index] + TRY(number_of(shape.children[index], configuration));
    }
    mpz_class number = 0;
    // Runs from the last child to the first so that the first ends up least significant. Digits 1
    // and 2 with counts 2 and 3 give 2, then 2 * 2 + 1 = 5.
    for (size_t i = shape.children.size(); i-- > 0;)
        number =
            number * shape.children[i].count + TRY(number_of(shape.children[i], configuration));
    return number;
}

std::expected<AltConfiguration, VersionsError> configuration_of(const Shape& shape,
                                                                const mpz_class& number) {
    if (number >= shape.count)
        return std::unexpected(VersionsError::NoSuchVersion{number, shape.count});
    AltConfiguration configuration;
    apply_number(shape, number, configuration);
    return configuration;
}

}  // namespace penloft::core::versions
