// A live test on a veth pair of its own: skipped unless run as root.
#pragma once

#include "veth_namespaces.h"

#include <gtest/gtest.h>

#include <memory>

namespace livetest {

class VethTest : public testing::Test
{
protected:
    // Derived set-ups call this first and go on only when it neither
    // skipped nor failed (ready()).
    void SetUp() override
    {
        if (!runningAsRoot())
            GTEST_SKIP() << "live capture needs root (network namespaces, raw sockets)";
        veth = std::make_unique<VethNamespaces>();
        ASSERT_TRUE(veth->ok()) << veth->error();
    }
    bool ready() const { return !IsSkipped() && !HasFatalFailure(); }

    std::unique_ptr<VethNamespaces> veth;
};

} // namespace livetest
