// ExactSum: a sum of doubles kept without rounding, so that the same terms added and taken away
// in any order and grouping give the same value, rounded once when read. What a counter holds,
// so that replicas that receive its increments in different orders agree to the last bit.
// A plain value; one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

namespace vorn {

class ExactSum {
public:
    ExactSum();
    // A sum of one term; implicit, so that a double stands for the sum of itself.
    ExactSum(double term);  // NOLINT(google-explicit-constructor)
    ExactSum(const ExactSum& other);
    ExactSum(ExactSum&& other) noexcept;
    ExactSum& operator=(const ExactSum& other);
    ExactSum& operator=(ExactSum&& other) noexcept;
    ~ExactSum();

    void add(double term);
    void subtract(double term);
    void add(const ExactSum& other);
    void subtract(const ExactSum& other);

    // The exact sum rounded to the nearest double, ties to even; past the largest double, an
    // infinity. NaN where a NaN term is held or infinities of both signs are; else an
    // infinity where one is held. A term taken away counts as the term negated.
    double value() const;
    // No term but zeros is held, all taken away counted.
    bool is_zero() const;

    // The same exact sum (NaN and infinity terms by their counts).
    friend bool operator==(const ExactSum& a, const ExactSum& b);

private:
    // The finite terms' sum as an integer times a power of two.
    struct Finite;

    void add_scaled(double term, int sign);
    void add_finite(const Finite& other, int sign);

    std::unique_ptr<Finite> finite_;
    // Terms held, less terms taken away, of each value that is no number.
    int64_t nans_ = 0;
    int64_t positive_infinities_ = 0;
    int64_t negative_infinities_ = 0;
};

}  // namespace vorn
