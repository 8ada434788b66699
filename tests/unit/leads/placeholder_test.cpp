#include <gtest/gtest.h>

// Replaced by the tests of the company list and the posting book.
TEST(Leads, Builds)
{
    SUCCEED();
}
