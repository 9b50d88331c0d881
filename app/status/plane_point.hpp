#pragma once
// A point or vector in a drawing area, origin top left. Qt-free.

struct PlanePoint {
  double x = 0;
  double y = 0;
  bool operator==(const PlanePoint&) const = default;
};
