/*
 * Defines Gauge: reading() gives 10 × 2 = 20, and calibrated() gives 20 − 20 = 0.
 */
#include "gauge/gauge.hpp"

int Gauge::reading() const { return scale() * 2; }

int Gauge::scale() { return 10; }

int Gauge::calibrated() const { return reading() - 20; }

void Gauge::neverCalledMember() {}
