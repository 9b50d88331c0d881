#include "gauge/gauge.hpp"

int Gauge::reading() const { return scale() * 2; }

int Gauge::scale() { return 10; }

void Gauge::neverCalledMember() {}
