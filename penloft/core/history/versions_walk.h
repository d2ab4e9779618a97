// Walking the versions of a shape in rising number order while leaving chosen takes out. A
// position is a version as a place in the shape: the take chosen at each Alt and one position
// per child of each Seq; it is only ever used with the shape it was built from. Pure functions.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "penloft/core/history/versions_numbering.h"

namespace penloft::core::versions {

struct Position {
    // Alt only: the index of the chosen take entry.
    size_t take = 0;
    // Alt: the one position inside the chosen take. Seq: one per child.
    std::vector<Position> children;
    bool operator==(const Position&) const = default;
};

// The lowest-numbered version that uses none of `left_out`; none when every version does.
std::optional<Position> first_position(const Shape& shape, const UlidSet& left_out);
// To the next such version; false (the position then undefined) when there is none.
bool advance(const Shape& shape, Position& position, const UlidSet& left_out);
mpz_class position_number(const Shape& shape, const Position& position);
// Adds the position's choices to `configuration`.
void position_configuration(const Shape& shape, const Position& position,
                            AltConfiguration& configuration);

// The versions that use none of `left_out`, each as its number and choice of takes. Keeps a
// reference to `shape`, which must outlive it.
class Walk {
public:
    Walk(const Shape& shape, UlidSet left_out);
    std::optional<std::pair<mpz_class, AltConfiguration>> next();

private:
    const Shape* shape_;
    UlidSet left_out_;
    std::optional<Position> position_;
};

}  // namespace penloft::core::versions
