#pragma once
// A plain class of the kit, its header included by the folder's path.

class Meter {
 public:
  void take(int value);
  int last() const { return last_; }
  // Defined out of line, called nowhere.
  int neverCalledPlainMember() const;

 private:
  int last_ = 0;
};
