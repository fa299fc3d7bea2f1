// The software extended number: a table of results worked out by hand (it
// runs on any processor), and on x86-64 every operation against the x87 unit
// over the edge operands crossed pairwise and a random sample, bit for bit
// with the fault flags.

#include <QtTest>

#include <random>
#include <type_traits>
#include <vector>

#include "extended.h"
#include "softcompare.h"
#include "softextended.h"

using namespace softcompare;
using cellsim::SoftFlags;

// Checks both directions at once: the flag must be true when Extended is the software type and
// false when it is anything else.
static_assert(std::is_same_v<cellsim::Extended, cellsim::SoftExtended> == cellsim::ExtendedInSoftware);
#if defined(__x86_64__) && !defined(SOLARCELL_SOFT_EXTENDED)
static_assert(!cellsim::ExtendedInSoftware, "the x87 unit is the default on x86-64");
#endif

namespace {

// A row may combine these with a bitwise or. Inexact and subnormal results have no flag in this
// table, so their rows expect 0u.
constexpr std::uint32_t Invalid = cellsim::SoftInvalidFlag;
constexpr std::uint32_t ZeroDivide = cellsim::SoftZeroDivideFlag;
constexpr std::uint32_t Overflow = cellsim::SoftOverflowFlag;

// Extended encodings by exponent and significand.
Bits Positive(int exponent, std::uint64_t significand) { return Extended(false, exponent, significand); }
Bits Negative(int exponent, std::uint64_t significand) { return Extended(true, exponent, significand); }

// The integer bit is stored, not implied, so a value is significand · 2^(exponent − Bias − 63).
// One is 2^63 · 2^-63, and one unit in its last place (an ulp) is 2^-63.
const Bits One = Positive(Bias, IntegerBit);
const Bits Two = Positive(Bias + 1, IntegerBit);
const Bits PlusZero = Positive(0, 0);
const Bits MinusZero = Negative(0, 0);
// With the exponent field full, the integer bit alone means infinity. A further fraction bit would
// make it a NaN.
const Bits PlusInfinity = Positive(0x7FFF, IntegerBit);
const Bits Largest = Positive(0x7FFE, Ones);
// Exponent field 0 has the same scale as field 1, so this is one step of 2^-16445, and
// SmallestNormal is exactly 2^63 such steps.
const Bits SmallestSubnormal = Positive(0, 1);
const Bits SmallestNormal = Positive(1, IntegerBit);
// The negative quiet NaN that the x87 unit itself produces for an invalid operation. Its sign does
// not come from the operands.
const Bits DefaultNaN = Negative(0x7FFF, 0xC000000000000000);
// The two quiet NaNs differ only in their lowest payload bits, so a row using both shows which
// operand was kept.
const Bits QuietNaN1 = Positive(0x7FFF, 0xC000000000000001);
const Bits QuietNaN2 = Positive(0x7FFF, 0xC000000000000002);
// Bit 62 is clear and the fraction is not zero, which makes the NaN signalling. Setting bit 62
// turns it into exactly QuietNaN1.
const Bits SignallingNaN = Positive(0x7FFF, 0x8000000000000001);
// A nonzero exponent without the integer bit. The x87 unit takes such an encoding as an invalid
// operand, not as the number 1/2.
const Bits Unnormal = Positive(Bias, IntegerBit >> 1);

Bits DoubleBits(std::uint64_t u) { return Raw(u); }

// Outcomes are compared as text so that QCOMPARE prints both of them readably when they differ.
QString Describe(const Outcome& o) { return QString::fromStdString(Text(o)); }

} // namespace

// The test tables keep their cells in QVariant, which needs these types known to Qt's metatype
// system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Op)
Q_DECLARE_METATYPE(Bits)

class TestSoftExtended : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the slot of the same name ending in _data and runs it once per
    // row, so renaming one without the other leaves the test without its table.
    void knownResults_data();
    void knownResults();
    void flagsAreStickyUntilCleared();
    void fromScaledRoundsOnce_data();
    void fromScaledRoundsOnce();
    void againstHardware_data();
    void againstHardware();
    void productBy32BitPieces();
};

// Unary operations pass Bits{} as b. Comparisons give Raw(0) or Raw(1), and conversions to double
// or to an integer give that type's own 64 bits.
void TestSoftExtended::knownResults_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<Bits>("a");
    QTest::addColumn<Bits>("b");
    QTest::addColumn<Bits>("expected");
    QTest::addColumn<std::uint32_t>("flags");

    const std::uint64_t halfUlp = IntegerBit; // at exponent − 64
    // Rounding to 64 bits: 1 + 2^-64 is half-way between 1 and its neighbour.
    QTest::newRow("1 + 2^-64 ties to even 1") << Op::Add << One << Positive(Bias - 64, halfUlp) << One << 0u;
    // The lower neighbour ends in 1 and the upper one in 2, so the even choice is upward. Together
    // with the row before, this tells ties-to-even from rounding ties down.
    QTest::newRow("(1 + ulp) + 2^-64 ties up to even")
        << Op::Add << Positive(Bias, IntegerBit + 1) << Positive(Bias - 64, halfUlp)
        << Positive(Bias, IntegerBit + 2) << 0u;
    // The extra 1 is worth 2^-127, far below the last place kept. If the bits shifted out were
    // dropped without a trace, the sum would look like a tie and give 1.
    QTest::newRow("1 + 2^-64 + tiny rounds up")
        << Op::Add << One << Positive(Bias - 64, halfUlp + 1) << Positive(Bias, IntegerBit + 1) << 0u;
    // Below 1 the spacing halves: the neighbour is 1 − 2^-64, so 2^-65 is half-way. That neighbour
    // has an odd significand and 1 an even one.
    QTest::newRow("1 − 2^-65 ties to even 1")
        << Op::Subtract << One << Positive(Bias - 65, halfUlp) << One << 0u;
    // The subtrahend is now slightly more than half the distance, so the result is 1 − 2^-64, with
    // the exponent one lower and all significand bits set.
    QTest::newRow("1 − 2^-65 − tiny rounds down")
        << Op::Subtract << One << Positive(Bias - 65, halfUlp + 1) << Positive(Bias - 1, Ones) << 0u;
    // The top of the range: half an ulp more than the largest is a tie that
    // rounds up, out of range.
    QTest::newRow("largest + half ulp overflows")
        << Op::Add << Largest << Positive(0x7FFE - 64, halfUlp) << PlusInfinity << Overflow;
    // All ones one exponent lower is just under the half ulp of the row before, so neither the
    // value nor the flags may change.
    QTest::newRow("largest + less than half ulp stays")
        << Op::Add << Largest << Positive(0x7FFE - 65, Ones) << Largest << 0u;
    QTest::newRow("largest × 2 overflows") << Op::Multiply << Largest << Two << PlusInfinity << Overflow;
    QTest::newRow("−largest × 2 overflows to −∞")
        << Op::Multiply << Negative(0x7FFE, Ones) << Two << Negative(0x7FFF, IntegerBit) << Overflow;
    // Subnormal results: one rounding at the subnormal precision.
    QTest::newRow("smallest subnormal / 2 ties to +0")
        << Op::Divide << SmallestSubnormal << Two << PlusZero << 0u;
    // The quotient is 1.5 steps of the smallest subnormal, half-way between 1 and 2, and 2 is
    // even. The row before has 0.5 steps and goes to 0.
    QTest::newRow("3 × smallest subnormal / 2 ties to 2")
        << Op::Divide << Positive(0, 3) << Two << Positive(0, 2) << 0u;
    // 2^63 steps minus one leaves 2^63 − 1. The integer bit is lost, so the exponent field must
    // drop from 1 to 0.
    QTest::newRow("smallest normal − smallest subnormal")
        << Op::Subtract << SmallestNormal << SmallestSubnormal << Positive(0, IntegerBit - 1) << 0u;
    // The reverse case: the carry reaches bit 63, and the exponent field must become 1. Left at 0,
    // the encoding would not be the normal number's.
    QTest::newRow("largest subnormal + smallest subnormal is normal")
        << Op::Add << Positive(0, IntegerBit - 1) << SmallestSubnormal << SmallestNormal << 0u;
    // The exact product is 2^63 − 1/2 subnormal steps, a tie between the odd 2^63 − 1 and the even
    // 2^63. Rounding therefore carries out of the subnormal range.
    QTest::newRow("smallest normal × (1 − 2^-64) rounds to normal")
        << Op::Multiply << SmallestNormal << Positive(Bias - 1, Ones) << SmallestNormal << 0u;
    // Signed zeros.
    QTest::newRow("x − x is +0") << Op::Subtract << One << One << PlusZero << 0u;
    // When equal magnitudes cancel, rounding to nearest gives +0 whatever sign the operands had.
    QTest::newRow("−x − (−x) is +0") << Op::Subtract << Negative(Bias, IntegerBit) << Negative(Bias, IntegerBit)
                                     << PlusZero << 0u;
    QTest::newRow("−x + x is +0") << Op::Add << Negative(Bias, IntegerBit) << One << PlusZero << 0u;
    QTest::newRow("−0 + −0 is −0") << Op::Add << MinusZero << MinusZero << MinusZero << 0u;
    // Subtraction adds b with its sign turned, so this is −0 + −0, and zeros of one sign keep it.
    QTest::newRow("−0 − +0 is −0") << Op::Subtract << MinusZero << PlusZero << MinusZero << 0u;
    QTest::newRow("−1 × +0 is −0") << Op::Multiply << Negative(Bias, IntegerBit) << PlusZero << MinusZero << 0u;
    // Faults and the default NaN.
    QTest::newRow("∞ − ∞ invalid") << Op::Subtract << PlusInfinity << PlusInfinity << DefaultNaN << Invalid;
    QTest::newRow("0 × ∞ invalid") << Op::Multiply << PlusZero << PlusInfinity << DefaultNaN << Invalid;
    // The quotient's sign would be negative here because the zeros differ, but the default NaN is
    // the same as in the other invalid rows.
    QTest::newRow("0 / 0 invalid") << Op::Divide << PlusZero << MinusZero << DefaultNaN << Invalid;
    QTest::newRow("∞ / ∞ invalid") << Op::Divide << PlusInfinity << PlusInfinity << DefaultNaN << Invalid;
    // A finite nonzero number over zero gives an infinity signed by both operands. Zero over zero
    // is an invalid operation instead.
    QTest::newRow("1 / 0 divides by zero") << Op::Divide << One << PlusZero << PlusInfinity << ZeroDivide;
    QTest::newRow("1 / −0 is −∞") << Op::Divide << One << MinusZero << Negative(0x7FFF, IntegerBit) << ZeroDivide;
    // An infinite dividend already has an exact infinite quotient, so the zero divisor raises
    // nothing.
    QTest::newRow("∞ / 0 is ∞ without a fault") << Op::Divide << PlusInfinity << PlusZero << PlusInfinity << 0u;
    QTest::newRow("1 / ∞ is +0") << Op::Divide << One << PlusInfinity << PlusZero << 0u;
    QTest::newRow("unnormal operand invalid") << Op::Add << Unnormal << One << DefaultNaN << Invalid;
    // NaN operands.
    QTest::newRow("signalling NaN + 1 quietened")
        << Op::Add << SignallingNaN << One << Positive(0x7FFF, 0xC000000000000001) << Invalid;
    // A quiet NaN passes through with its payload unchanged and raises no flag. Here it is the
    // second operand, so NaNs must be looked for on both sides.
    QTest::newRow("quiet NaN + 1 silent") << Op::Add << One << QuietNaN1 << QuietNaN1 << 0u;
    // With equal significands the sign decides. The next row swaps the operands, so a choice by
    // position would fail one of the two.
    QTest::newRow("equal NaN significands: the positive wins")
        << Op::Add << Negative(0x7FFF, 0xC000000000000001) << QuietNaN1 << QuietNaN1 << 0u;
    QTest::newRow("equal NaN significands, other order")
        << Op::Add << QuietNaN1 << Negative(0x7FFF, 0xC000000000000001) << QuietNaN1 << 0u;
    QTest::newRow("larger NaN significand wins") << Op::Multiply << QuietNaN1 << QuietNaN2 << QuietNaN2 << 0u;
    // Quietened first, the signalling operand would end in 7 and beat QuietNaN1, which ends in 1.
    // The choice must therefore be made on the kinds before the significands, while Invalid is
    // still raised.
    QTest::newRow("quiet NaN wins over signalling")
        << Op::Divide << Positive(0x7FFF, 0x8000000000000007) << QuietNaN1 << QuietNaN1 << Invalid;
    // Comparisons: relational ones signal on any NaN, equality on a
    // signalling one only; zeros are equal whatever their signs.
    QTest::newRow("NaN < 1 invalid") << Op::Less << QuietNaN1 << One << Raw(0) << Invalid;
    QTest::newRow("NaN >= NaN invalid") << Op::GreaterEqual << QuietNaN1 << QuietNaN1 << Raw(0) << Invalid;
    QTest::newRow("NaN == NaN quiet") << Op::Equal << QuietNaN1 << QuietNaN1 << Raw(0) << 0u;
    // An unordered pair counts as unequal, so this comparison gives 1 where the others with a NaN
    // give 0.
    QTest::newRow("NaN != 1 quiet") << Op::NotEqual << QuietNaN1 << One << Raw(1) << 0u;
    QTest::newRow("signalling NaN == 1 invalid") << Op::Equal << SignallingNaN << One << Raw(0) << Invalid;
    QTest::newRow("−0 == +0") << Op::Equal << MinusZero << PlusZero << Raw(1) << 0u;
    QTest::newRow("−0 < +0 false") << Op::Less << MinusZero << PlusZero << Raw(0) << 0u;
    // For negative numbers the order of the magnitudes is reversed: the larger encoding is the
    // smaller value.
    QTest::newRow("−∞ < −largest") << Op::Less << Negative(0x7FFF, IntegerBit) << Negative(0x7FFE, Ones) << Raw(1)
                                   << 0u;
    QTest::newRow("subnormal < smallest normal")
        << Op::Less << Positive(0, IntegerBit - 1) << SmallestNormal << Raw(1) << 0u;
    // Conversions to double: 53 bits, the double's subnormals, its range.
    QTest::newRow("to double: 1 + 2^-53 ties to 1")
        << Op::ToDouble << Positive(Bias, IntegerBit | (1u << 10)) << Bits{} << DoubleBits(0x3FF0000000000000) << 0u;
    // A double keeps 53 of the 64 bits, so bit 11 is its last place and bit 10 half of that. 3 <<
    // 10 is 1.5 places, a tie between 1 and 2.
    QTest::newRow("to double: 1 + 3·2^-53 ties up")
        << Op::ToDouble << Positive(Bias, IntegerBit | (3u << 10)) << Bits{} << DoubleBits(0x3FF0000000000002) << 0u;
    // Ones << 11 is 53 ones, the largest double's significand. The half place makes a tie whose
    // carry reaches 2^1024, out of range.
    QTest::newRow("to double: largest + half ulp overflows")
        << Op::ToDouble << Positive(Bias + 1023, (Ones << 11) | (1u << 10)) << Bits{}
        << DoubleBits(0x7FF0000000000000) << Overflow;
    QTest::newRow("to double: largest + less than half ulp stays")
        << Op::ToDouble << Positive(Bias + 1023, (Ones << 11) | 0x3FF) << Bits{} << DoubleBits(0x7FEFFFFFFFFFFFFF)
        << 0u;
    QTest::newRow("to double: 2^-1075 ties to +0")
        << Op::ToDouble << Positive(Bias - 1075, IntegerBit) << Bits{} << DoubleBits(0) << 0u;
    // The lowest significand bit is the only difference from the tie before. It must still count
    // after the long shift into the double's subnormal range.
    QTest::newRow("to double: just above 2^-1075 rounds to smallest")
        << Op::ToDouble << Positive(Bias - 1075, IntegerBit | 1) << Bits{} << DoubleBits(1) << 0u;
    // 0xC000000000000000 is 1.5 at exponent −1074, so it lies between one and two of the double's
    // smallest steps and goes to the even 2.
    QTest::newRow("to double: −3·2^-1075 ties to −2·2^-1074")
        << Op::ToDouble << Negative(Bias - 1074, 0xC000000000000000) << Bits{} << DoubleBits(0x8000000000000002)
        << 0u;
    QTest::newRow("to double: extended largest overflows")
        << Op::ToDouble << Largest << Bits{} << DoubleBits(0x7FF0000000000000) << Overflow;
    // The payload moves down 11 places, so bit 11 becomes bit 0, and the quiet bit is set on the
    // way.
    QTest::newRow("to double: signalling NaN quietened")
        << Op::ToDouble << Positive(0x7FFF, 0x8000000000000800) << Bits{} << DoubleBits(0x7FF8000000000001)
        << Invalid;
    // Conversions from double and integers: exact.
    QTest::newRow("from double: smallest subnormal is normal")
        << Op::FromDouble << DoubleBits(1) << Bits{} << Positive(Bias - 1074, IntegerBit) << 0u;
    // The payload moves up 11 places, so bit 0 becomes 0x800. The sign is kept.
    QTest::newRow("from double: signalling NaN quietened")
        << Op::FromDouble << DoubleBits(0xFFF0000000000001) << Bits{} << Negative(0x7FFF, 0xC000000000000800)
        << Invalid;
    // The magnitude 2^63 does not fit a signed 64-bit integer, so a conversion that negates the
    // signed value would overflow on this input.
    QTest::newRow("from int64: INT64_MIN") << Op::FromInt64 << Raw(IntegerBit) << Bits{}
                                           << Negative(Bias + 63, IntegerBit) << 0u;
    QTest::newRow("from uint64: 2^64 − 1") << Op::FromUInt64 << Raw(Ones) << Bits{} << Positive(Bias + 63, Ones)
                                           << 0u;
    // To integers.
    QTest::newRow("to int64: −2.5 truncates to −2") << Op::ToInt64 << Negative(Bias + 1, 0xA000000000000000)
                                                    << Bits{} << Raw(static_cast<std::uint64_t>(-2)) << 0u;
    // The result has the same bits as INT64_MIN, a legitimate value, so only the flag tells the
    // two apart.
    QTest::newRow("to int64: 2^63 out of range") << Op::ToInt64 << Positive(Bias + 63, IntegerBit) << Bits{}
                                                 << Raw(IntegerBit) << Invalid;
    QTest::newRow("nearbyint: 2.5 ties to 2")
        << Op::RoundToInteger << Positive(Bias + 1, 0xA000000000000000) << Bits{} << Two << 0u;
    QTest::newRow("nearbyint: −0.5 ties to −0")
        << Op::RoundToInteger << Negative(Bias - 1, IntegerBit) << Bits{} << MinusZero << 0u;
    // The value is 2^63 − 1/2, between an odd and an even integer. Rounding up carries out of the
    // significand and raises the exponent by one.
    QTest::newRow("nearbyint: 2^63 − 1/2 ties to 2^63")
        << Op::RoundToInteger << Positive(Bias + 62, Ones) << Bits{} << Positive(Bias + 63, IntegerBit) << 0u;
}

void TestSoftExtended::knownResults()
{
    QFETCH(Op, op);
    QFETCH(Bits, a);
    QFETCH(Bits, b);
    QFETCH(Bits, expected);
    QFETCH(std::uint32_t, flags);
    Outcome want;
    want.Result = expected;
    want.Flags = flags;
    QCOMPARE(Describe(Software(op, a, b)), Describe(want));
}

// A fault stays raised through later sound operations, as the hardware's
// status word does, until the flags are cleared.
void TestSoftExtended::flagsAreStickyUntilCleared()
{
    // The flags outlive a single test, so whatever an earlier one raised has to go first.
    SoftFlags::Clear();
    const SoftExtended largest = ToSoft(Largest);
    SoftExtended x = largest * SoftExtended(2.0);
    // The overflowed x is overwritten with 3. The flag belongs to the history of operations, not
    // to the value, and must remain.
    x = SoftExtended(1.0) + SoftExtended(2.0);
    QCOMPARE(SoftFlags::Read(), Overflow);
    // 3 / 0 adds its own flag beside the overflow already there and replaces nothing.
    x = x / SoftExtended(0.0);
    QCOMPARE(SoftFlags::Read(), Overflow | ZeroDivide);
    SoftFlags::Clear();
    QCOMPARE(SoftFlags::Read(), 0u);
    QCOMPARE(static_cast<double>(SoftExtended(1.0) + SoftExtended(2.0)), 3.0);
    QCOMPARE(SoftFlags::Read(), 0u);
}

// FromScaled hands a wide fixed-point value to the type's one rounding
// routine: value = (high·2^64 + low)·2^(exponent − 127).
void TestSoftExtended::fromScaledRoundsOnce_data()
{
    QTest::addColumn<bool>("negative");
    QTest::addColumn<int>("exponent");
    QTest::addColumn<std::uint64_t>("high");
    QTest::addColumn<std::uint64_t>("low");
    QTest::addColumn<Bits>("expected");
    QTest::addColumn<std::uint32_t>("flags");

    const std::uint64_t none = 0;
    QTest::newRow("1") << false << 0 << IntegerBit << none << One << 0u;
    // The value 1 sits in the lowest of the 128 bits, so it must be shifted up 127 places before
    // rounding: 1 · 2^(127 − 127) = 1.
    QTest::newRow("-1 from an unnormalized value") << true << 127 << none << std::uint64_t{1}
                                                   << Negative(Bias, IntegerBit) << 0u;
    QTest::newRow("1 + 2^-64 ties to even 1") << false << 0 << IntegerBit << IntegerBit << One << 0u;
    // The lowest bit of low is worth 2^-127. Dropping low's tail before rounding would turn this
    // into the tie of the row before.
    QTest::newRow("1 + 2^-64 + 2^-127 rounds up")
        << false << 0 << IntegerBit << (IntegerBit | 1) << Positive(Bias, IntegerBit + 1) << 0u;
    // Ones is odd, so the tie goes up. The carry clears the significand and must move the exponent
    // from 0 to 1.
    QTest::newRow("2 − 2^-64 ties up to 2") << false << 0 << Ones << IntegerBit << Two << 0u;
    QTest::newRow("2^16384 overflows") << false << 16384 << IntegerBit << none << PlusInfinity << Overflow;
    // An exponent far outside the 15-bit field must still give infinity, not wrap round to one in
    // range.
    QTest::newRow("a huge exponent overflows") << false << (1 << 30) << IntegerBit << none << PlusInfinity
                                               << Overflow;
    QTest::newRow("smallest subnormal") << false << -16445 << IntegerBit << none << SmallestSubnormal << 0u;
    QTest::newRow("half the smallest subnormal ties to 0") << false << -16446 << IntegerBit << none << PlusZero
                                                           << 0u;
    // A value far below the range becomes zero but keeps its sign.
    QTest::newRow("a tiny exponent gives −0") << true << -(1 << 30) << IntegerBit << none << MinusZero << 0u;
    // With both words zero there is no leading bit to normalize by. The exponent does not matter,
    // and the sign is kept.
    QTest::newRow("zero") << true << 5 << none << none << MinusZero << 0u;
}

void TestSoftExtended::fromScaledRoundsOnce()
{
    QFETCH(bool, negative);
    QFETCH(int, exponent);
    QFETCH(std::uint64_t, high);
    QFETCH(std::uint64_t, low);
    QFETCH(Bits, expected);
    QFETCH(std::uint32_t, flags);
    SoftFlags::Clear();
    Outcome got;
    got.Result = FromSoft(SoftExtended::FromScaled(negative, exponent, high, low));
    // The flags are read before they are cleared again, so that nothing from this row reaches the
    // next.
    got.Flags = SoftFlags::Read();
    SoftFlags::Clear();
    Outcome want;
    want.Result = expected;
    want.Flags = flags;
    QCOMPARE(Describe(got), Describe(want));
}

void TestSoftExtended::againstHardware_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<int>("samples");
    // Binary operations have 110,224 edge pairs each; the unary ones a few
    // hundred edges, so their random sample is larger.
    for (int k = 0; k < OpCount; ++k) {
        // The loop relies on the operations being numbered from 0 without gaps up to OpCount − 1.
        const auto op = static_cast<Op>(k);
        QTest::newRow(Name(op)) << op << (IsBinary(op) ? 20000 : 60000);
    }
}

void TestSoftExtended::againstHardware()
{
#if SOFTCOMPARE_HAS_X87
    QFETCH(Op, op);
    QFETCH(int, samples);
    // Held until the function returns, so the edge operands and the random sample both run under
    // it.
    cellsim::fp::ModelMode mode;
    Tally tally;
    CheckEdges(op, tally);
    // Both checks add to one tally. The count has to be taken between them, since the report
    // subtracts it from the total to get the random share.
    const std::uint64_t edges = tally.TotalCount();
    // The number passed depends on the operation alone, 0x5EED0003 for operation 3, so a failing
    // sample can be run again.
    CheckRandom(op, static_cast<std::uint64_t>(samples), 0x5EED0000u + static_cast<unsigned>(op), tally);
    qInfo("%s: %llu edge and %llu random operations", Name(op), static_cast<unsigned long long>(edges),
          static_cast<unsigned long long>(tally.TotalCount() - edges));
    QString report;
    for (const std::string& line : tally.Examples)
        report += QString::fromStdString(line) + QLatin1Char('\n');
    QVERIFY2(tally.TotalMismatches() == 0,
             qPrintable(QStringLiteral("%1 mismatches, the first:\n%2").arg(tally.TotalMismatches()).arg(report)));
#else
    QSKIP("no x87 unit to compare with");
#endif
}

// The WebAssembly build multiplies significands by 32-bit pieces; here it
// must agree with the processor's 128-bit product, carries included.
void TestSoftExtended::productBy32BitPieces()
{
    // The values lie on both sides of the 32-bit boundary. For all ones, each cross product is
    // (2^32 − 1)^2, and the two together exceed 64 bits, so a carry lost between the pieces shows.
    const std::uint64_t edges[] = {0, 1, 2, 0xFFFFFFFFu, 0x100000000u, 0x100000001u, 0x8000000000000000u,
                                   0xFFFFFFFF00000000u, 0xFFFFFFFFFFFFFFFEu, 0xFFFFFFFFFFFFFFFFu};
    std::mt19937_64 random(20251215);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    for (const std::uint64_t a : edges)
        for (const std::uint64_t b : edges)
            pairs.emplace_back(a, b);
    // The first factor has its top bit set, like a normal significand. The second is shifted by 0
    // to 63 places to vary its length; a shift by 64 would be undefined.
    for (int i = 0; i < 1000000; ++i)
        pairs.emplace_back(random() | (std::uint64_t{1} << 63), random() >> (random() % 64));
    for (const auto& [a, b] : pairs) {
        // The cast must come before the multiplication; otherwise the product would be cut to 64
        // bits and only then widened.
        const cellsim::soft::UInt128 expected = static_cast<cellsim::soft::UInt128>(a) * b;
        const cellsim::soft::UInt128 actual = cellsim::soft::ProductBy32BitPieces(a, b);
        // QFAIL leaves the test, so the first differing pair alone is printed, as two numbers of
        // 16 hexadecimal digits.
        if (actual != expected)
            QFAIL(qPrintable(QStringLiteral("%1 · %2").arg(a, 16, 16, QChar('0')).arg(b, 16, 16, QChar('0'))));
    }
}

QTEST_APPLESS_MAIN(TestSoftExtended)
#include "tst_softextended.moc"
