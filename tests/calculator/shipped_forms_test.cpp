/*
 * Checks that the shipped calculator forms read back exactly as written, expecting three of them.
 */
#include <gtest/gtest.h>

#include "tests/support/form_round_trip.h"

namespace
{

TEST(ShippedForms, ReadBackAsWritten)
{
    EXPECT_EQ(ExpectShippedFormsReadBackAsWritten({ "calculator" }), 3);
}

} // namespace
