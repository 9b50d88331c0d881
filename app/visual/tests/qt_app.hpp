#pragma once
// One QApplication for the tests that need fonts, widgets or the clipboard.

#include "visual/testing/test_application.hpp"

inline QApplication& qtApp() { return looptest::testApp(); }
