#pragma once

namespace zelk {

// The program's version, shown by --version and written to fit.json.
inline constexpr const char* zelkVersion = "1.0.0";

}  // namespace zelk
