#!/usr/bin/env python3
"""Prints the table of powers of ten that bvh/number_format.cpp scales floats
with: 10^t = P * 2^b, P a 64-bit integer with its top bit set, rounded to
nearest. Exact entries are those with 0 <= t <= 27 (5^t fits in 63 bits);
the formatter relies on that and the script checks it."""
from fractions import Fraction

LOWEST, HIGHEST = -39, 54

for t in range(LOWEST, HIGHEST + 1):
    power = Fraction(10) ** t
    b = power.numerator.bit_length() - power.denominator.bit_length() - 64
    while power / Fraction(2) ** b >= 2 ** 64:
        b += 1
    while power / Fraction(2) ** b < 2 ** 63:
        b -= 1
    mantissa = round(power / Fraction(2) ** b)
    if mantissa == 2 ** 64:
        mantissa //= 2
        b += 1
    exact = mantissa * Fraction(2) ** b == power
    assert exact == (0 <= t <= 27), t
    print("    {0x%016xu, %d}, // 1e%d%s" % (mantissa, b, t, "" if exact else ", rounded"))

# Second table: for each j, the bit pattern of the smallest float at or
# above 10^j (infinity's pattern when there is none), so that comparing a
# float's magnitude bits with it tells whether the float reaches 10^j.
print()
for j in range(-46, 40):
    power = Fraction(10) ** j
    e = power.numerator.bit_length() - power.denominator.bit_length()
    while Fraction(2) ** e > power:
        e -= 1
    while Fraction(2) ** (e + 1) <= power:
        e += 1
    if e < -126:
        quantum = Fraction(2) ** -149
        m = -(-power // quantum)
        bits = m if m < 2 ** 23 else (1 << 23)  # reaching 2^-126 is FLT_MIN's pattern
    else:
        m = -(-power // Fraction(2) ** (e - 23))
        if m == 2 ** 24:
            m //= 2
            e += 1
        bits = 0x7F800000 if e > 127 else ((e + 127) << 23) | (m - 2 ** 23)
    print("    0x%08xu, // 10^%d" % (bits, j))
