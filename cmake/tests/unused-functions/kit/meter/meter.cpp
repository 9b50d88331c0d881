/*
 * Meter keeps each taken value, replacing the one before it.
 */
#include "meter/meter.hpp"

void Meter::take(int value) { last_ = value; }

int Meter::neverCalledPlainMember() const { return last_ + 1; }
