/*
 * Checks that LoadTrustedRequestersFile reads tab-separated subject and issuer pairs in file
 * order, and skips comments, blank lines and lines missing either side. A missing file or an empty
 * path yields no entries.
 */
#include <gtest/gtest.h>

#include "TempDir.h"
#include "platform/TrustedRequesters.h"

namespace {

using Platform::LoadTrustedRequestersFile;

TEST(TrustedRequestersTest, ReadsSignersInFileOrder) {
    TempDir dir;
    WriteWholeFile(dir / "trusted-requesters",
                   "# subject <TAB> issuer\n"
                   "\n"
                   "CN=A,O=Test,C=SI\tCN=CA,O=Test,C=SI\r\n"
                   "no tab on this line\n"
                   "\tCN=CA without subject\n"
                   "CN=B without issuer\t\n"
                   "C=SI, O=Acme\\, Inc., CN=B\tCN=Other CA\n");
    // Of the seven lines, only two have both a subject and an issuer. The CRLF is stripped from
    // the first issuer, and the escaped comma and the spaces in the second subject are kept as
    // written.
    const auto entries = LoadTrustedRequestersFile(dir / "trusted-requesters");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].subjectDN, "CN=A,O=Test,C=SI");
    EXPECT_EQ(entries[0].issuerDN, "CN=CA,O=Test,C=SI");
    EXPECT_EQ(entries[1].subjectDN, "C=SI, O=Acme\\, Inc., CN=B");
    EXPECT_EQ(entries[1].issuerDN, "CN=Other CA");
}

TEST(TrustedRequestersTest, NoFileTrustsNobody) {
    TempDir dir;
    EXPECT_TRUE(LoadTrustedRequestersFile(dir / "trusted-requesters").empty());
    EXPECT_TRUE(LoadTrustedRequestersFile("").empty());
}

}  // namespace
