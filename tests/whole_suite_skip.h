// For a suite that CTest runs as one test: the suite counts as skipped only
// when every case in it skipped itself (a tool that is not installed), never
// because one case could not run. Such a run ends with exit code 77, which
// the suite's SKIP_RETURN_CODE names; any other run ends as Google Test
// ends it, so the cases that ran are reported as passed or failed.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace whole_suite_skip {

inline constexpr int ExitCode = 77;

class Listener : public ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest& run) override {
        if (run.skipped_test_count() > 0 && run.successful_test_count() == 0 &&
            run.failed_test_count() == 0 && run.ad_hoc_test_result().Passed()) {
            std::printf("Every case skipped itself: the suite is reported as skipped.\n");
            std::fflush(stdout);
            std::_Exit(ExitCode);
        }
    }
};

// Appended before main runs, so the suites keep Google Test's own main.
inline const bool Installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new Listener);
    return true;
}();

}  // namespace whole_suite_skip
