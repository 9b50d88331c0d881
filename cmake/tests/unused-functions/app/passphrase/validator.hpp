#pragma once
// Stands for a framework's base class (Qt's QValidator): the framework
// calls validate() through it, from code the checks do not read.

class Validator {
 public:
  virtual ~Validator() = default;
  virtual bool validate() const = 0;
};
