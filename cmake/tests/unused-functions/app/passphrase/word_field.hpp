#pragma once
// A field's validator, as the tree has one: its validate() is called by the
// framework alone, and the project's list lets that name be in this file.

#include "passphrase/validator.hpp"

class WordField : public Validator {
 public:
  bool validate() const override;
};
