/*
 * Defines WordField::validate(), which returns true on every call.
 */
#include "passphrase/word_field.hpp"

bool WordField::validate() const { return true; }
