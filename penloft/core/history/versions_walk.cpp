/*
 * Steps through versions by moving a Position over a Shape like an odometer, without visiting the
 * versions that are left out. first_position builds the lowest allowed place, advance moves it on,
 * and position_number and position_configuration read it out. Walk ties these together and holds
 * the position its next call will return, or none once the walk has ended.
 */
#include "penloft/core/history/versions_walk.h"

#include "penloft/core/fatal.h"

namespace penloft::core::versions {

namespace {

// Protects the indexing that follows it in the callers. It looks at one level; the callers recurse
// and check the lower levels as they reach them.
void check_form(const Shape& shape, const Position& position) {
    const bool fits = shape.kind == Shape::Kind::Alt
                          ? position.children.size() == 1 && position.take < shape.children.size()
                          : position.children.size() == shape.children.size();
    if (!fits) fatal("a position is built from the shape it walks");
}

}  // namespace

// Takes are tried in the order of their bases, so the first that yields a position is the lowest.
// A take that is not left out can still yield none, when an alt inside it has all its takes left
// out.
std::optional<Position> first_position(const Shape& shape, const UlidSet& left_out) {
    Position position;
    if (shape.kind == Shape::Kind::Alt) {
        for (size_t i = 0; i < shape.children.size(); ++i) {
            if (left_out.contains(shape.takes[i])) continue;
            if (auto inner = first_position(shape.children[i], left_out)) {
                position.take = i;
                position.children.push_back(std::move(*inner));
                return position;
            }
        }
        return std::nullopt;
    }
    for (const Shape& child : shape.children) {
        auto inner = first_position(child, left_out);
        // A Seq needs a position in every child, so one child without a version leaves it without
        // any.
        if (!inner) return std::nullopt;
        position.children.push_back(std::move(*inner));
    }
    return position;
}

// An Alt uses up its current take before it turns to later ones, whose bases are higher, so the
// numbers rise. A Seq without children returns false at once, as it has one version.
bool advance(const Shape& shape, Position& position, const UlidSet& left_out) {
    check_form(shape, position);
    if (shape.kind == Shape::Kind::Alt) {
        if (advance(shape.children[position.take], position.children[0], left_out)) return true;
        for (size_t i = position.take + 1; i < shape.children.size(); ++i) {
            if (left_out.contains(shape.takes[i])) continue;
            if (auto inner = first_position(shape.children[i], left_out)) {
                position.take = i;
                position.children[0] = std::move(*inner);
                return true;
            }
        }
        return false;
    }
    // The first child is the fastest-moving digit.
    for (size_t i = 0; i < shape.children.size(); ++i) {
        if (advance(shape.children[i], position.children[i], left_out)) return true;
        // This digit has run out, so it returns to its start and the next child moves. With two
        // alts of 2 and 3 plain takes, the takes go 0,0 then 1,0 then 0,1: numbers 0, 1 and 2.
        auto reset = first_position(shape.children[i], left_out);
        if (!reset) fatal("a digit that had a version has a first");
        position.children[i] = std::move(*reset);
    }
    return false;
}

// Works with the full bases and counts, so a version keeps its number whatever takes are left out.
mpz_class position_number(const Shape& shape, const Position& position) {
    check_form(shape, position);
    if (shape.kind == Shape::Kind::Alt)
        return shape.bases[position.take] +
               position_number(shape.children[position.take], position.children[0]);
    mpz_class number = 0;
    for (size_t i = shape.children.size(); i-- > 0;)
        number = number * shape.children[i].count +
                 position_number(shape.children[i], position.children[i]);
    return number;
}

void position_configuration(const Shape& shape, const Position& position,
                            AltConfiguration& configuration) {
    check_form(shape, position);
    if (shape.kind == Shape::Kind::Alt) {
        configuration[shape.alt] = shape.takes[position.take];
        position_configuration(shape.children[position.take], position.children[0], configuration);
        return;
    }
    for (size_t i = 0; i < shape.children.size(); ++i)
        position_configuration(shape.children[i], position.children[i], configuration);
}

// position_ is built from the member because the parameter has been moved from by then. This
// relies on left_out_ being declared before position_.
Walk::Walk(const Shape& shape, UlidSet left_out)
    : shape_(&shape), left_out_(std::move(left_out)), position_(first_position(shape, left_out_)) {}

std::optional<std::pair<mpz_class, AltConfiguration>> Walk::next() {
    if (!position_) return std::nullopt;
    std::pair<mpz_class, AltConfiguration> version{position_number(*shape_, *position_), {}};
    position_configuration(*shape_, *position_, version.second);
    // Comes after the version is read out, since advance changes the position in place. Dropping
    // the position makes later calls return nothing.
    if (!advance(*shape_, *position_, left_out_)) position_.reset();
    return version;
}

}  // namespace penloft::core::versions
