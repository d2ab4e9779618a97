// Versions over choice points: every way of choosing one take at each choice point a reading
// passes through is a version, numbered from 0 in a mixed radix whose digits are the choice
// points (a seq's first child the least significant). Counts grow past any machine word, so
// they are GMP integers; include this only where versions are handled. Pure functions.
#pragma once

#include <expected>
#include <vector>

#include <gmpxx.h>

#include "penloft/core/history/configuration_problems.h"
#include "penloft/core/history/versions_error.h"
#include "penloft/core/model/doc_node.h"
#include "penloft/core/model/document.h"
#include "penloft/core/model/tree_queries.h"

namespace penloft::core::versions {

// The part of a subtree that bears on versions. A Seq keeps only children that hold choice
// points (a Seq without children is trivial, count 1); an Alt keeps every take, the take
// entries' bases rising strictly from 0.
struct Shape {
    enum class Kind : uint8_t { Seq, Alt };
    Kind kind = Kind::Seq;
    // Alt only.
    Ulid alt;
    // Seq: the child shapes. Alt: one shape per take.
    std::vector<Shape> children;
    // Alt: the takes' ids and bases, parallel to `children`.
    std::vector<Ulid> takes;
    std::vector<mpz_class> bases;
    mpz_class count = 1;
};

// The problems in order: orphan entries (in the map's order), then the alts in pre-order.
std::expected<void, std::vector<ConfigurationProblem>> validate_configuration(
    const DocNode& root, const AltConfiguration& configuration);

// NoTakes for an alt without children.
std::expected<Shape, VersionsError> shape(const DocNode& node);
// The versions that use none of the `left_out` takes.
mpz_class count_without(const Shape& shape, const UlidSet& left_out);
// An alt without an entry counts as its first take; NoSuchTake for an entry naming no take.
std::expected<mpz_class, VersionsError> number_of(const Shape& shape,
                                                  const AltConfiguration& configuration);
// The choice points that version passes through, and no other; NoSuchVersion past the count.
std::expected<AltConfiguration, VersionsError> configuration_of(const Shape& shape,
                                                                const mpz_class& number);

}  // namespace penloft::core::versions
