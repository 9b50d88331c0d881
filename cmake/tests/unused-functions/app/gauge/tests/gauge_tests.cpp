/*
 * Exits 0 only when the meter keeps 20 and calibrated() is 0.
 */
#include "gauge/gauge.hpp"
#include "meter/meter.hpp"

int main() {
  const Gauge gauge;
  Meter meter;
  meter.take(gauge.reading());
  return meter.last() == 20 && gauge.calibrated() == 0 ? 0 : 1;
}
