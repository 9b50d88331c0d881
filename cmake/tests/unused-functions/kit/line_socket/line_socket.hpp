#pragma once
// A kit class whose two dead members bear the names of functions elsewhere:
// one that the project's list lets be in its own file, one that is called.

class LineSocket {
 public:
  int send(int line);
  // Named as the field's validate(), which the list lets be in the field's
  // file, a path that sorts before this one.
  bool validate() const;
  // Named as Meter::last(), which the program and a test call.
  int last() const;

 private:
  int sent_ = 0;
};
