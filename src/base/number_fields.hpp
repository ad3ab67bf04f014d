// The number fields of the record formats: Iw, Iw.m and Fw.d written into their
// columns and read back from them. Used by every record written or read.
#pragma once

#include <cstdint>
#include <string_view>

namespace zelk::formatting {

// Iw / Iw.m into w characters at p (m < 0: no minimum of digits); a value that does
// not fit fills the field with '*'.
void writeInt(char* p, int w, int32_t v, int m);

// Fw.d into w characters at p: the exact value of x rounded to d decimals, half away
// from zero; a value that does not fit fills the field with '*'. A single passed
// here as a double is written exactly as the single.
void writeReal(char* p, int w, int d, double x);

enum class Parsed { Ok, Bad, Range };

// Iw text: blanks anywhere are ignored; an optional sign, then digits; all blank is 0.
Parsed parseInt(std::string_view s, int32_t& out);

// Fw.d text: blanks are ignored; an optional sign, digits with an optional point, an
// optional exponent. Without a point the value is scaled by 10^-d. The decimal value
// is rounded once to single precision.
Parsed parseReal(std::string_view s, int d, float& out);

}  // namespace zelk::formatting
