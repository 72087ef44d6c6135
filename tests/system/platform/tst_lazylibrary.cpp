// Libraries opened on first use: a function of a library that is there, and
// a missing library or function reported instead of a crash.
#include "support/testsupport.h"
#include "system/platform/ulazylibrary.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tst_lazylibrary {

using namespace pelvaro;

TEST(LazyLibrary, AFunctionOfALibraryThatIsThereIsCalled)
{
    TLazyLibrary library("libz.so.1");
    using Version = const char *();
    Version *version = library.Function<Version>("zlibVersion");
    ASSERT_NE(version, nullptr) << library.Error();
    EXPECT_EQ(std::strncmp(version(), "1.", 2), 0);
    EXPECT_TRUE(library.Error().empty());
}

TEST(LazyLibrary, WhatIsMissingIsReportedAndGivesNoAddress)
{
    struct Case
    {
        const char *soname;
        const char *function;
        const char *reason;
    };
    const Case cases[] = {
        {"libpelvaro-not-installed.so.1", "anything", "cannot be loaded"},
        {"libz.so.1", "pelvaroNoSuchFunction", "has no function pelvaroNoSuchFunction"},
    };
    for (const Case &c : cases) {
        TLazyLibrary library(c.soname);
        EXPECT_EQ(library.Symbol(c.function), nullptr) << c.soname;
        EXPECT_NE(library.Error().find(c.reason), std::string::npos) << library.Error();
        EXPECT_NE(library.Error().find(c.soname), std::string::npos) << library.Error();
        // Asking again gives the same answer without trying to load again.
        EXPECT_EQ(library.Symbol(c.function), nullptr) << c.soname;
    }
}

} // namespace tst_lazylibrary
