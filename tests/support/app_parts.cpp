#include "app/ui/application_parts.h"

#include <gtest/gtest.h>

namespace {

// The application's parts, installed before the first test as the
// program's start installs them.
class ApplicationPartsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { kobu::installApplicationParts(); }
};

const auto* const kApplicationParts = ::testing::AddGlobalTestEnvironment(new ApplicationPartsEnvironment);

} // namespace
