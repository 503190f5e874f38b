// The tests' main: GoogleTest's, except that under CI=true a skipped test fails the run, so that
// a reader or locale the machine lacks is seen rather than passed over.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    const char* ci = std::getenv("CI");
    const int skipped = testing::UnitTest::GetInstance()->skipped_test_count();
    if (result == 0 && ci && std::strcmp(ci, "true") == 0 && skipped > 0) {
        std::fprintf(stderr, "%d test(s) skipped under CI=true: the run fails\n", skipped);
        return 1;
    }
    return result;
}
