#include "gauge/gauge.hpp"

int Gauge::reading() const { return scale() * 2; }

int Gauge::scale() { return 10; }

void Gauge::neverCalledMember() {}

// Named as a Qt validator's override the project lets be in its own file;
// here nothing calls it.
bool Gauge::validate() const { return reading() > 0; }
