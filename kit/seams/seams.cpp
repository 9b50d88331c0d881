/*
 * Reads the system wall clock for the program's Instant readings.
 */
#include "seams/seams.hpp"

namespace seams {

Instant systemNow() { return std::chrono::system_clock::now(); }

}  // namespace seams
