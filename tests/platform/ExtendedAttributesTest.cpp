/*
 * These tests set the origin and referrer attributes on real files and read them back as one list
 * through whereFroms. An address that is absent is left out of the list, and a file with neither,
 * or no file at all, gives an empty list. Writing returns 0 on success, and the first write
 * doubles as a check that the temporary folder's file system supports user attributes.
 */
#include "platform/ExtendedAttributes.h"

#include "support/TempHome.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrune;
using kestrune::test::writeFile;

TEST(ExtendedAttributes, WhereFromsAreTheOriginAddressThenTheReferrer) {
    QTemporaryDir dir;
    const QString both = writeFile(dir.path() + "/both.wav", "x");
    const QString referrerOnly = writeFile(dir.path() + "/referrer.wav", "x");
    const QString none = writeFile(dir.path() + "/none.wav", "x");
    ASSERT_EQ(ExtendedAttributes::write(both, ExtendedAttributes::kReferrerUrl, "https://site.example/page"), 0)
        << "the temporary folder's file system has no user attributes";
    ASSERT_EQ(ExtendedAttributes::write(both, ExtendedAttributes::kOriginUrl, "https://cdn.example/a.wav"), 0);
    ASSERT_EQ(ExtendedAttributes::write(referrerOnly, ExtendedAttributes::kReferrerUrl, "https://site.example/p"), 0);

    const QStringList bothAddresses{"https://cdn.example/a.wav", "https://site.example/page"};
    EXPECT_EQ(ExtendedAttributes::whereFroms(both), bothAddresses) << "written in the other order";
    // One entry, not two: the missing origin leaves no empty string in its place.
    EXPECT_EQ(ExtendedAttributes::whereFroms(referrerOnly), QStringList{"https://site.example/p"});
    EXPECT_TRUE(ExtendedAttributes::whereFroms(none).isEmpty());
    EXPECT_TRUE(ExtendedAttributes::whereFroms(dir.path() + "/missing.wav").isEmpty());

    ExtendedAttributes::removeQuarantine(both);  // provenance stays
    EXPECT_EQ(ExtendedAttributes::whereFroms(both), bothAddresses);
}

TEST(ExtendedAttributes, FileSystemWithoutUserAttributesHasNoOrigin) {
    // /proc holds no user attributes (ENOTSUP or ENODATA): no origin, no failure.
    EXPECT_TRUE(ExtendedAttributes::whereFroms("/proc/self/status").isEmpty());
    // Reading hides the lack of support behind an empty list, while writing reports it with a
    // non-zero result.
    EXPECT_NE(ExtendedAttributes::write("/proc/self/status", ExtendedAttributes::kOriginUrl, "x"), 0);
}
