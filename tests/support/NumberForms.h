// NumberForms: the texts yhost's number readers are checked on against strtof: the writers'
// decimals, decimals beyond the readers' quick readings of them, every other form strtof takes
// and texts where it stops; and the separators of the writers' and other programs' lines.
#pragma once

namespace NumberForms {

// Reading any of these has to match strtof in the value and in where it stops, so many sit on an
// edge of float. 16777217 is 2^24 + 1, halfway between two floats, and rounds to the even
// 16777216. 3.4028235e38 gives the largest float, while 3.40282357e38 lies just past the rounding
// limit and overflows to infinity. 1e-38 is subnormal, and 1e-45 rounds up to the smallest
// subnormal. "1e" and "1e+" read as 1 and stop before the e, whereas "-", ".", "e5" and "+-1" give
// no number. A plain == misses the sign of -0 and fails on nan.
inline constexpr const char* s_texts[] = {"1",
                                          "-2.5",
                                          "+3",
                                          "1e3",
                                          "-1.5E-7",
                                          "0x1.8p1",
                                          "nan",
                                          "-inf",
                                          "inf",
                                          "-0",
                                          "0",
                                          "-0.000",
                                          "1e-45",
                                          "1e-38",
                                          "1.17549435e-38",
                                          "3.4028235e38",
                                          "3.40282357e38",
                                          "3e38",
                                          "4e38",
                                          "123456789",
                                          "9007199254740993",
                                          ".5",
                                          "7.",
                                          "-.25e+2",
                                          "1e",
                                          "1e+",
                                          "2,5",
                                          "NaN(12)",
                                          "INFINITY",
                                          "1.5x",
                                          "-nan",
                                          "00000000000000000001.5",
                                          "1e0001",
                                          "1e-0001",
                                          "1.5e22",
                                          "1.5e23",
                                          "-",
                                          ".",
                                          "e5",
                                          "+-1",
                                          "1.2.3",
                                          "1234567.5",
                                          "12345678.87654321",
                                          "123456789.5",
                                          "0.000000001234",
                                          "16777217",
                                          "5e-3",
                                          "1.5E+07",
                                          "0.0232375",
                                          "-1.19209e-07",
                                          "-0.000000"};

// In the C locale strtof skips leading blanks by itself, \v, \f and \r included, but it stops at a
// comma or a bracket, so the reader of a line must step over those. " , " mixes both: once the
// blank is skipped, the comma still stands before the next number.
inline constexpr const char* s_separators[] = {" ", "  ", "\t", " , ", ",", "[", "] ", "\v", "\f", " \r "};

} // namespace NumberForms
