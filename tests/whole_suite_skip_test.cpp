// The rule of whole_suite_skip.h, on a suite of its own: one case that skips
// itself leaves the suite passed; only a run in which every case skipped
// ends with the code that CTest reports as skipped.
#include "whole_suite_skip.h"

#include <gtest/gtest.h>

TEST(WholeSuiteSkip, Runs) { SUCCEED(); }

TEST(WholeSuiteSkip, Skips) { GTEST_SKIP() << "as a case without its tool would"; }
