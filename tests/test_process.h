// The process a test binary runs its cases in (the main of every test binary is
// test_process.cpp's). ctest gives each case a process of its own; a binary run whole runs
// them one after another in one process, and each case after the first then starts from the
// kit's state as a new process has it, reset through the modules' test seams. What no seam
// can take back is declared here by the cases that depend on it. The reset comes as a case
// starts, after its suite's SetUpTestSuite: keep the kit's state out of suite set-up.
#pragma once

namespace quib::test {

// Declared at namespace scope of a test file: the cases whose full names match pattern ('*'
// and '?' as in --gtest_filter) need a process of their own, for the reason given (what the
// kit keeps for the life of a process). A run in which one of them would share its process
// with another case (more cases, or --gtest_repeat) is refused before any case runs, with a
// message that names ctest.
class FreshProcessOnly {
  public:
    FreshProcessOnly(const char *pattern, const char *why);
};

} // namespace quib::test
