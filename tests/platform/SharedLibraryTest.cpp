/*
 * Checks the loading of libraries at run time, with libc as the one known to be there. What cannot
 * be found gives false and an error that names it, and MediaLibraries hands out the same table on
 * a second call.
 */
#include "platform/MediaLibraries.h"
#include "platform/SharedLibrary.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kestrune;

TEST(SharedLibraryTest, AMissingLibraryOrFunctionIsNamedInTheError) {
    SharedLibrary missing("libkestrune-no-such-library.so.7");
    EXPECT_FALSE(missing.isLoaded());
    EXPECT_TRUE(missing.error().contains("libkestrune-no-such-library.so.7")) << missing.error().toStdString();
    std::size_t (*length)(const char*) = nullptr;
    // Resolving from a library that did not load fails with false.
    EXPECT_FALSE(missing.resolve(length, "strlen"));

    SharedLibrary libc("libc.so.6");
    ASSERT_TRUE(libc.isLoaded()) << libc.error().toStdString();
    ASSERT_TRUE(libc.resolve(length, "strlen"));
    // Calling through the pointer shows that it really leads to strlen, which a non-null check
    // would not.
    EXPECT_EQ(length("four"), 4u);
    EXPECT_TRUE(libc.error().isEmpty());
    void (*nothing)() = nullptr;
    EXPECT_FALSE(libc.resolve(nothing, "kestrune_no_such_function"));
    EXPECT_TRUE(libc.error().contains("kestrune_no_such_function")) << libc.error().toStdString();
}

TEST(SharedLibraryTest, TheMediaLibrariesOpenByTheSonamesTheProgramWasBuiltFor) {
    const AvFunctions* av = MediaLibraries::av();
    ASSERT_NE(av, nullptr);
    EXPECT_STREQ(av->avcodec_get_name(AV_CODEC_ID_H264), "h264");
    EXPECT_EQ(MediaLibraries::av(), av) << "opened once";
    EXPECT_NE(MediaLibraries::heif(), nullptr);
    EXPECT_NE(MediaLibraries::raw(), nullptr);
}
