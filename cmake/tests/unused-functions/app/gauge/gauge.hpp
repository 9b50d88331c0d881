#pragma once
// A widget-layer class whose file includes its header by the folder's path.

class Gauge {
 public:
  int reading() const;
  static int scale();
  // Called by a test alone.
  int calibrated() const;
  // Defined out of line, called nowhere.
  void neverCalledMember();
};
