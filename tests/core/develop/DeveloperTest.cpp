#include "core/develop/Developer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmaro::develop {
namespace {

TEST(DeveloperPredictFaceLstar, MovesTheFaceIntoTheTargetBand) {
    struct Case {
        double Before;
        double Expected;
    };
    // Dark faces are lifted to 66, bright ones lowered to 76, faces in band stay;
    // a very dark face is held back by the 1.5 EV limit.
    const Case cases[] = {
        {50.0, 66.0}, {59.99, 66.0}, {60.0, 60.0}, {70.0, 70.0}, {76.0, 76.0}, {90.0, 76.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(Developer::PredictFaceLstar(c.Before), c.Expected, 1e-9) << "before " << c.Before;
    }
    const double veryDark = Developer::PredictFaceLstar(20.0);
    EXPECT_GT(veryDark, 20.0);
    EXPECT_LT(veryDark, 66.0);
}

TEST(DeveloperPredictFaceLstar, ClampedLiftsLandOnTheLstarCurve) {
    struct Case {
        double Before;
        double Expected;
    };
    // Both faces want more than +1.5 EV; the result is L* of 2^1.5 times the linear
    // value. 5 starts on the linear toe of the L* curve, 30 on its cube-root part.
    const Case cases[] = {
        {30.0, 49.05382386916237},
        {5.0, 13.019214439901887},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(Developer::PredictFaceLstar(c.Before), c.Expected, 1e-9) << "before " << c.Before;
    }
}

TEST(DeveloperPredictFaceLstar, LimitsTheExposureChange) {
    DevelopOptions options;
    options.MaxEv = 0.5;
    // Half an EV brighter, not all the way to the target.
    const double before = 40.0;
    const double after = Developer::PredictFaceLstar(before, options);
    EXPECT_GT(after, before);
    EXPECT_LT(after, 66.0);
    const double noLimit = Developer::PredictFaceLstar(before);
    EXPECT_GT(noLimit, after);
}

TEST(DeveloperPredictFaceLstar, LeavesNanAndManualExposureAlone) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(Developer::PredictFaceLstar(nan)));
    DevelopOptions manual;
    manual.AutoExposure = false;
    EXPECT_EQ(Developer::PredictFaceLstar(30.0, manual), 30.0);
}

TEST(DeveloperPredictFaceLstar, LiftTargetNeverBelowTheMinimum) {
    DevelopOptions options;
    options.FaceLstarLift = 55;  // below FaceLstarMin: the minimum wins
    EXPECT_NEAR(Developer::PredictFaceLstar(58.0, options), 60.0, 1e-9);
}

}  // namespace
}  // namespace velmaro::develop
