#include "tools/sample-site/faults.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/sample-site/ground_truth.h"
#include "site_fixture.h"

namespace tovaro::sample_site {
namespace {

TEST_F(SampleSiteTest, FaultsAreFixedPerPathAndTheirTruthIsAPageThatDidNotArrive)
{
    const SiteModel model = Model(9);
    FaultSwitches none, always;
    always.failRate = 1;
    FaultSwitches some;
    some.resetRate = 0.5;
    some.stallPath = "/hw-";
    int resets = 0;
    for (int i = 0; i < 40; ++i) {
        const std::string path = "/jobdetail/" + std::to_string(10000000 + i) + "/";
        EXPECT_EQ(model.DecideFault(path, none), Fault::None);
        EXPECT_EQ(model.DecideFault(path, always), Fault::Fail);
        EXPECT_EQ(model.DecideFault(path, some), model.DecideFault(path, some));
        resets += model.DecideFault(path, some) == Fault::Reset;
    }
    EXPECT_GT(resets, 5);
    EXPECT_LT(resets, 35);
    EXPECT_EQ(model.DecideFault("/hw-jobdetail/1/", some), Fault::Stall);

    const Page service = model.Render("/hw-jobdetail/1/", kBase);
    const std::string failed = TruthLine(service, Fault::Fail, kBase);
    EXPECT_NE(failed.find("\"fault\":\"fail\""), std::string::npos);
    EXPECT_NE(failed.find("\"row\":[\"\",\"\",\"\",\"（ハローワーク求人）\",\"\""), std::string::npos) << failed;
    const Page list = model.Render("/food/", kBase);
    EXPECT_NE(TruthLine(list, Fault::Truncate, kBase).find("\"total\":0,\"visits\":[]"), std::string::npos);
}

} // namespace
} // namespace tovaro::sample_site
