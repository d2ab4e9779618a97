/*
 * Keeps a running sum of doubles as a GMP integer times a power of two, so that adding and taking
 * away lose nothing and rounding happens just in value(). A finite non-zero double is split into
 * an odd integer and an exponent and folded into Finite, which is allocated at the first such
 * term. NaNs and infinities go to three signed counters instead, and value() looks at those before
 * it reads the finite sum.
 */
#include "vorn/common/exact_sum.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gmp.h>

namespace vorn {

namespace {

// The bits of a double's significand, and the exponent of its smallest step (of the smallest
// subnormal).
constexpr int kSignificandBits = 53;
constexpr long kLowestExponent = -1074;

}  // namespace

// The value is `mantissa` times two to the `exponent`; the exponent only falls, to the
// smallest step among the terms.
struct ExactSum::Finite {
    // Signed, and not reduced after an addition: 1 + 1 is held as 2 times 2^0, while a single term
    // 2 is held as 1 times 2^1.
    mpz_t mantissa;
    long exponent = 0;

    explicit Finite(long exponent_) : exponent(exponent_) { mpz_init(mantissa); }
    Finite(const Finite& other) : exponent(other.exponent) {
        mpz_init_set(mantissa, other.mantissa);
    }
    Finite& operator=(const Finite&) = delete;
    ~Finite() { mpz_clear(mantissa); }

    // Rewrites the same value with a smaller step: 3 times 2^1 lowered to -2 becomes 24 times
    // 2^-2. A higher target is ignored, since raising the exponent could lose low bits.
    void lower_exponent_to(long to) {
        if (to >= exponent) return;
        mpz_mul_2exp(mantissa, mantissa, static_cast<mp_bitcnt_t>(exponent - to));
        exponent = to;
    }

    // Adds sign times `value` times two to `value_exponent`.
    void add(const mpz_t value, long value_exponent, int sign) {
        lower_exponent_to(value_exponent);
        mpz_t shifted;
        mpz_init(shifted);
        // The count is not negative, because the exponent is now at most the value's; a negative
        // one would wrap to a huge shift in the unsigned cast.
        mpz_mul_2exp(shifted, value, static_cast<mp_bitcnt_t>(value_exponent - exponent));
        if (sign > 0)
            mpz_add(mantissa, mantissa, shifted);
        else
            mpz_sub(mantissa, mantissa, shifted);
        mpz_clear(shifted);
    }
};

ExactSum::ExactSum() = default;
ExactSum::ExactSum(double term) {
    add(term);
}
ExactSum::ExactSum(const ExactSum& other)
    : finite_(other.finite_ ? std::make_unique<Finite>(*other.finite_) : nullptr),
      nans_(other.nans_),
      positive_infinities_(other.positive_infinities_),
      negative_infinities_(other.negative_infinities_) {}
ExactSum::ExactSum(ExactSum&& other) noexcept = default;
ExactSum& ExactSum::operator=(const ExactSum& other) {
    // The copy is complete before the old value is given up.
    if (this != &other) *this = ExactSum(other);
    return *this;
}
ExactSum& ExactSum::operator=(ExactSum&& other) noexcept = default;
ExactSum::~ExactSum() = default;

void ExactSum::add(double term) {
    add_scaled(term, 1);
}
void ExactSum::subtract(double term) {
    add_scaled(term, -1);
}
void ExactSum::add(const ExactSum& other) {
    if (other.finite_) add_finite(*other.finite_, 1);
    nans_ += other.nans_;
    positive_infinities_ += other.positive_infinities_;
    negative_infinities_ += other.negative_infinities_;
}
void ExactSum::subtract(const ExactSum& other) {
    if (other.finite_) add_finite(*other.finite_, -1);
    // Counts may fall below zero: a NaN taken away before it is added leaves -1, and the later add
    // brings it back to 0.
    nans_ -= other.nans_;
    positive_infinities_ -= other.positive_infinities_;
    negative_infinities_ -= other.negative_infinities_;
}

void ExactSum::add_scaled(double term, int sign) {
    if (std::isnan(term)) {
        nans_ += sign;
        return;
    }
    if (std::isinf(term)) {
        (term > 0 ? positive_infinities_ : negative_infinities_) += sign;
        return;
    }
    // Zero must leave here, as the halving loop below would never end on it.
    if (term == 0) return;
    int exponent = 0;
    const double fraction = std::frexp(term, &exponent);
    // Exact: the fraction holds no more bits than the significand.
    auto integer = static_cast<long>(std::ldexp(fraction, kSignificandBits));
    long integer_exponent = exponent - kSignificandBits;
    // An odd integer keeps the exponent high and the mantissa short: 6 arrives as 3 times 2^51
    // with exponent -50 and leaves as 3 with exponent 1. Negative integers halve the same way.
    while (integer % 2 == 0) {
        integer /= 2;
        ++integer_exponent;
    }
    mpz_t value;
    mpz_init_set_si(value, integer);
    if (!finite_) finite_ = std::make_unique<Finite>(integer_exponent);
    finite_->add(value, integer_exponent, sign);
    mpz_clear(value);
}

void ExactSum::add_finite(const Finite& other, int sign) {
    if (!finite_) finite_ = std::make_unique<Finite>(other.exponent);
    finite_->add(other.mantissa, other.exponent, sign);
}

double ExactSum::value() const {
    // A negative count of one infinity acts as the opposite infinity.
    const bool positive = positive_infinities_ > 0 || negative_infinities_ < 0;
    const bool negative = negative_infinities_ > 0 || positive_infinities_ < 0;
    if (nans_ != 0 || (positive && negative)) return std::numeric_limits<double>::quiet_NaN();
    if (positive) return std::numeric_limits<double>::infinity();
    if (negative) return -std::numeric_limits<double>::infinity();
    if (!finite_ || mpz_sgn(finite_->mantissa) == 0) return 0.0;

    mpz_t magnitude;
    mpz_init(magnitude);
    mpz_abs(magnitude, finite_->mantissa);
    const long bits = static_cast<long>(mpz_sizeinbase(magnitude, 2));
    // The exponent of the smallest step a double of this size keeps.
    const long step =
        std::max(bits - 1 + finite_->exponent - (kSignificandBits - 1), kLowestExponent);
    double rounded = 0;
    if (finite_->exponent >= step) {
        // No more bits than a double holds: exact.
        rounded = std::ldexp(mpz_get_d(magnitude), static_cast<int>(finite_->exponent));
    } else {
        // Example: 2^53 + 1 has 54 bits at exponent 0, so the step is 1 and one bit is dropped.
        // That is a tie, and the kept 2^52 is even, so the result is 2^53. For 2^53 + 3 the kept
        // 2^52 + 1 is odd and goes up, giving 2^53 + 4.
        const auto dropped = static_cast<mp_bitcnt_t>(step - finite_->exponent);
        const bool half = mpz_tstbit(magnitude, dropped - 1) != 0;
        const bool below_half = mpz_scan1(magnitude, 0) < dropped - 1;
        mpz_t kept;
        mpz_init(kept);
        mpz_tdiv_q_2exp(kept, magnitude, dropped);
        if (half && (below_half || mpz_odd_p(kept))) mpz_add_ui(kept, kept, 1);
        // At most 2^53: exact.
        rounded = std::ldexp(mpz_get_d(kept), static_cast<int>(step));
        mpz_clear(kept);
    }
    mpz_clear(magnitude);
    return mpz_sgn(finite_->mantissa) < 0 ? -rounded : rounded;
}

bool ExactSum::is_zero() const {
    return nans_ == 0 && positive_infinities_ == 0 && negative_infinities_ == 0 &&
           (!finite_ || mpz_sgn(finite_->mantissa) == 0);
}

bool operator==(const ExactSum& a, const ExactSum& b) {
    if (a.nans_ != b.nans_ || a.positive_infinities_ != b.positive_infinities_ ||
        a.negative_infinities_ != b.negative_infinities_)
        return false;
    // A sum that never had a finite term and one whose terms cancelled out are both zero.
    const bool a_zero = !a.finite_ || mpz_sgn(a.finite_->mantissa) == 0;
    const bool b_zero = !b.finite_ || mpz_sgn(b.finite_->mantissa) == 0;
    if (a_zero || b_zero) return a_zero == b_zero;
    // Equal sums can differ in exponent, so mantissas alone prove nothing; subtracting in a copy
    // aligns them and leaves both operands unchanged.
    ExactSum::Finite difference(*a.finite_);
    difference.add(b.finite_->mantissa, b.finite_->exponent, -1);
    return mpz_sgn(difference.mantissa) == 0;
}

}  // namespace vorn
