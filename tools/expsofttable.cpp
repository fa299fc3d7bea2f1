// Writes the fixed-point constants of the software type's exponential,
// computed with MPFR (512 or 1024 bits) and printed as 64-bit words, so the model
// needs no multiple-precision arithmetic for them:
//
//   expsofttable > model/exp_soft_tables.h             128 bits, scale 2^-126
//   expsofttable --wide > model/exp_soft_wide_tables.h  256 bits, scale 2^-252

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include <gmp.h>
#include <mpfr.h>

namespace {

// Prints a C++ header of fixed-point constants to standard output: ln 2 / 256 with 64 extra bits,
// the inverse factorials and the powers 2^(j/256). Without arguments main writes two-word values
// itself; with --wide it hands over to WriteWideTables, which writes four-word values. Both
// compute each value in MPFR, multiply it by the scale, and leave the rounding to an integer to
// PrintWords or PrintWideWords. Those two abort on a negative or too large value.
constexpr int TableBits = 8;
// The table size and the division of ln 2 follow TableBits, but the printed comments spell out
// 256, so a change here needs those texts changed too.
constexpr int TableSize = 1 << TableBits;
// Fixed-point scale of every value: 2^-126.
constexpr int Scale = 126;
// Bits of ln 2 / 256 below the scale's unit.
constexpr int StepFractionBits = 64;
// The highest n of 1/n!, so the printed array has Degree + 1 = 11 entries.
constexpr int Degree = 10;

// The integer nearest to value (ties away; none occurs for these irrational
// or exactly representable values), as two words.
void PrintWords(const char* indent, const mpfr_t value, const char* end, const char* comment)
{
    mpz_t z, high, low;
    mpz_inits(z, high, low, nullptr);
    mpfr_get_z(z, value, MPFR_RNDN);
    // Splits z so that z = high · 2^64 + low. For 1/0! at scale 2^-126, z is 2^126, which gives
    // high = 0x4000000000000000 and low = 0.
    mpz_fdiv_q_2exp(high, z, 64);
    mpz_fdiv_r_2exp(low, z, 64);
    // Two words hold values below 2^128, that is below 4 at scale 2^-126. The largest table entry,
    // 2^(255/256), is below 2.
    if (mpz_sizeinbase(high, 2) > 64 || mpz_sgn(z) < 0) {
        std::fprintf(stderr, "value out of range\n");
        std::abort();
    }
    // mpz_get_ui returns an unsigned long, so a full word comes through only where that type has
    // 64 bits.
    std::printf("%s{0x%016llxu, 0x%016llxu}%s // %s\n", indent, static_cast<unsigned long long>(mpz_get_ui(high)),
                static_cast<unsigned long long>(mpz_get_ui(low)), end, comment);
    mpz_clears(z, high, low, nullptr);
}

// The integer nearest to value as four words, most significant first.
void PrintWideWords(const mpfr_t value, const char* end, const char* comment)
{
    mpz_t z, word;
    mpz_inits(z, word, nullptr);
    mpfr_get_z(z, value, MPFR_RNDN);
    // Four words at scale 2^-252 leave room for values below 16.
    if (mpz_sizeinbase(z, 2) > 256 || mpz_sgn(z) < 0) {
        std::fprintf(stderr, "value out of range\n");
        std::abort();
    }
    std::printf("    {");
    for (int i = 3; i >= 0; --i) {
        // Shifting right by 64·i and keeping the low 64 bits picks word i; counting down from 3
        // prints the most significant word first.
        mpz_fdiv_q_2exp(word, z, 64 * static_cast<unsigned long>(i));
        mpz_fdiv_r_2exp(word, word, 64);
        std::printf("0x%016llxu%s", static_cast<unsigned long long>(mpz_get_ui(word)), i > 0 ? ", " : "");
    }
    std::printf("}%s // %s\n", end, comment);
    mpz_clears(z, word, nullptr);
}

// The second stage: 256-bit values at scale 2^-252, ln 2 / 256 to 64 more
// bits, 1/n! up to n = 20.
void WriteWideTables()
{
    constexpr int WideScale = 252;
    constexpr int WideDegree = 20;
    mpfr_t ln2, t;
    mpfr_inits2(1024, ln2, t, static_cast<mpfr_ptr>(nullptr));
    mpfr_const_log2(ln2, MPFR_RNDN);

    std::printf("#pragma once\n"
                "// Written by tools/expsofttable --wide (MPFR, 1024 bits). Fixed-point values\n"
                "// are integers at scale 2^-252, given as four words, most significant first.\n\n"
                "#include <cstdint>\n\n"
                "namespace cellsim::detail {\n\n"
                "struct ExpSoftWideWords {\n"
                "    std::uint64_t Words[4];\n"
                "};\n\n");

    mpfr_div_2ui(t, ln2, TableBits, MPFR_RNDN);
    mpfr_mul_2ui(t, t, WideScale + StepFractionBits, MPFR_RNDN);
    {
        // ln 2 / 256 · 2^316 = Step · 2^64 + StepFraction.
        mpz_t z, fraction;
        mpz_inits(z, fraction, nullptr);
        // The only rounding of the step happens here, at 2^-316. The two parts printed below are
        // cut from this one integer.
        mpfr_get_z(z, t, MPFR_RNDN);
        mpz_fdiv_r_2exp(fraction, z, 64);
        mpfr_set_z_2exp(t, z, -64, MPFR_RNDN); // exact at 1024 bits
        // Floor, not nearest: with a fraction of 2^63 or more, rounding would make Step one too
        // large, and Step · 2^64 + StepFraction would no longer give z.
        mpfr_floor(t, t);
        std::printf("// ln 2 / 256 at scale 2^-252 (its integer part), and the next 64 bits;\n"
                    "// together the nearest integer to ln 2 / 256 · 2^316.\n"
                    "inline constexpr ExpSoftWideWords ExpSoftWideStep =\n");
        PrintWideWords(t, ";", "ln 2 / 256");
        std::printf("inline constexpr std::uint64_t ExpSoftWideStepFraction = 0x%016llxu;\n\n",
                    static_cast<unsigned long long>(mpz_get_ui(fraction)));
        mpz_clears(z, fraction, nullptr);
    }

    std::printf("// 1/n! · 2^252, nearest integer, n = 0 … %d.\n"
                "inline constexpr ExpSoftWideWords ExpSoftWideInverseFactorial[%d] = {\n",
                WideDegree, WideDegree + 1);
    mpfr_set_ui(t, 1, MPFR_RNDN);
    mpfr_mul_2ui(t, t, WideScale, MPFR_RNDN);
    for (int n = 0; n <= WideDegree; ++n) {
        // t carries 2^252/n! from one pass to the next at full precision, since printing rounds
        // only a copy. The test keeps n = 0 from dividing by zero.
        if (n > 0)
            mpfr_div_ui(t, t, static_cast<unsigned long>(n), MPFR_RNDN);
        char comment[32];
        std::snprintf(comment, sizeof comment, "1/%d!", n);
        PrintWideWords(t, ",", comment);
    }
    std::printf("};\n\n");

    std::printf("// 2^(j/256) · 2^252, nearest integer.\n"
                "inline constexpr ExpSoftWideWords ExpSoftWidePowerTable[%d] = {\n",
                TableSize);
    for (int j = 0; j < TableSize; ++j) {
        mpfr_set_ui(t, static_cast<unsigned long>(j), MPFR_RNDN);
        mpfr_div_2ui(t, t, TableBits, MPFR_RNDN);
        // j = 0 gives exactly 1, printed as 2^252, and j = 128 gives the square root of 2.
        mpfr_exp2(t, t, MPFR_RNDN);
        mpfr_mul_2ui(t, t, WideScale, MPFR_RNDN);
        char comment[32];
        std::snprintf(comment, sizeof comment, "2^(%d/256)", j);
        PrintWideWords(t, ",", comment);
    }
    std::printf("};\n\n} // namespace cellsim::detail\n");
    mpfr_clears(ln2, t, static_cast<mpfr_ptr>(nullptr));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--wide") == 0) {
        WriteWideTables();
        return 0;
    }
    // The usage text goes to stderr and nothing to stdout, so no usage text ends up in a
    // redirected header.
    if (argc != 1) {
        std::fprintf(stderr, "usage: expsofttable [--wide]\n");
        return 2;
    }

    mpfr_t ln2, t;
    mpfr_inits2(512, ln2, t, static_cast<mpfr_ptr>(nullptr));
    mpfr_const_log2(ln2, MPFR_RNDN);

    std::printf("#pragma once\n"
                "// Written by tools/expsofttable (MPFR, 512 bits). Fixed-point values are\n"
                "// integers at scale 2^-126, given as {high word, low word}.\n\n"
                "#include <cstdint>\n\n"
                "namespace cellsim::detail {\n\n"
                "struct ExpSoftWords {\n"
                "    std::uint64_t High;\n"
                "    std::uint64_t Low;\n"
                "};\n\n");

    // About 369.33. It is printed with %a, whose hexadecimal digits give the double back exactly
    // when the header is compiled.
    mpfr_ui_div(t, TableSize, ln2, MPFR_RNDN);
    std::printf("// 256 / ln 2, rounded to double.\n"
                "inline constexpr double ExpSoftInvStep = %a;\n\n",
                mpfr_get_d(t, MPFR_RNDN));

    mpfr_div_2ui(t, ln2, TableBits, MPFR_RNDN);
    mpfr_mul_2ui(t, t, Scale + StepFractionBits, MPFR_RNDN);
    {
        // ln 2 / 256 · 2^190 = Step · 2^64 + StepFraction.
        mpz_t z, fraction;
        mpz_inits(z, fraction, nullptr);
        // Rounded once at 2^-190, then cut into the low 64 bits and the floored rest, as in
        // WriteWideTables.
        mpfr_get_z(z, t, MPFR_RNDN);
        mpz_fdiv_r_2exp(fraction, z, 64);
        mpfr_set_z_2exp(t, z, -64, MPFR_RNDN); // exact at 512 bits
        mpfr_floor(t, t);
        std::printf("// ln 2 / 256 at scale 2^-126 (its integer part), and the next 64 bits;\n"
                    "// together the nearest integer to ln 2 / 256 · 2^190.\n"
                    "inline constexpr ExpSoftWords ExpSoftStep =\n");
        PrintWords("    ", t, ";", "ln 2 / 256");
        std::printf("inline constexpr std::uint64_t ExpSoftStepFraction = 0x%016llxu;\n\n",
                    static_cast<unsigned long long>(mpz_get_ui(fraction)));
        mpz_clears(z, fraction, nullptr);
    }

    std::printf("// 1/n! · 2^126, nearest integer, n = 0 … %d.\n"
                "inline constexpr ExpSoftWords ExpSoftInverseFactorial[%d] = {\n",
                Degree, Degree + 1);
    mpfr_set_ui(t, 1, MPFR_RNDN);
    mpfr_mul_2ui(t, t, Scale, MPFR_RNDN);
    for (int n = 0; n <= Degree; ++n) {
        // The running value is 2^126/n!; dividing by n turns the entry for n - 1 into the one for
        // n.
        if (n > 0)
            mpfr_div_ui(t, t, static_cast<unsigned long>(n), MPFR_RNDN);
        char comment[32];
        std::snprintf(comment, sizeof comment, "1/%d!", n);
        PrintWords("    ", t, ",", comment);
    }
    std::printf("};\n\n");

    std::printf("// 2^(j/256) · 2^126, nearest integer.\n"
                "inline constexpr ExpSoftWords ExpSoftPowerTable[%d] = {\n",
                TableSize);
    for (int j = 0; j < TableSize; ++j) {
        // j/256 is exact in binary, so only the exponential itself is rounded, at 512 bits.
        mpfr_set_ui(t, static_cast<unsigned long>(j), MPFR_RNDN);
        mpfr_div_2ui(t, t, TableBits, MPFR_RNDN);
        mpfr_exp2(t, t, MPFR_RNDN);
        mpfr_mul_2ui(t, t, Scale, MPFR_RNDN);
        char comment[32];
        std::snprintf(comment, sizeof comment, "2^(%d/256)", j);
        PrintWords("    ", t, ",", comment);
    }
    std::printf("};\n\n} // namespace cellsim::detail\n");
    mpfr_clears(ln2, t, static_cast<mpfr_ptr>(nullptr));
    return 0;
}
