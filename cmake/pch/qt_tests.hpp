// The test programs of the Qt layers: the Qt headers and the tests' own.
#pragma once
#include "qt.hpp"
#include "tests.hpp"
