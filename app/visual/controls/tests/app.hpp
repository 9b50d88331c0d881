#pragma once
// One application object for the widget tests of this program.

#include "visual/testing/test_application.hpp"

using looptest::testApp;
