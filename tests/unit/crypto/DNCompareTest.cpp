/*
 * Tests the shared DN comparer. BuildSet turns distinguished-name text into a set of NAME=value
 * strings, writing table names as their OID. form. CompareDNs compares two such sets for equality,
 * or, when its flag is true, checks that the query's set lies inside the other's. IsDN only looks
 * for separator characters. Each table row becomes one value-parameterized test, named by
 * qtest::CaseName from its name field. The last test calls Release between comparisons and checks
 * that the shared instance still works afterwards.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "CertFixture.h"
#include "crypto/DNCompare.h"

namespace {

using Crypto::DNCompare;
using Set = std::set<std::string>;

// One BuildSet row: dn is the input text and expected is the whole set that BuildSet must leave in
// its output.
struct SetCase {
    const char* name;
    std::string dn;
    Set expected;
};

class BuildSetTest : public ::testing::TestWithParam<SetCase> {};

TEST_P(BuildSetTest, GivesComponentSet) {
    // The output starts with a stray entry, so the equality check also proves that BuildSet clears
    // the set rather than adding to it.
    Set out{"left over"};
    DNCompare::instance().BuildSet(GetParam().dn, out);
    EXPECT_EQ(out, GetParam().expected);
}

// The rows pin the parsing rules. Comma, semicolon, CR, LF and plus all split components. Names
// are trimmed and matched without case, and S and ST give the same OID. Values are trimmed but
// keep their case. Unknown names are upper-cased. A component with no '=', or with an empty name
// or value, is dropped. A second '=' ends the value. A backslash is kept literally, so "O=Acme\,
// Inc." yields "O=Acme\" plus " Inc.", and the latter has no '=' and is dropped.
INSTANTIATE_TEST_SUITE_P(
    Texts, BuildSetTest,
    ::testing::Values(
        SetCase{"CommaSeparated",
                "CN=Jane Doe, O=Acme, C=SI",
                {"OID.2.5.4.10=Acme", "OID.2.5.4.3=Jane Doe", "OID.2.5.4.6=SI"}},
        SetCase{"SemicolonsLowerCaseNames",
                "c=SI;o=Acme;cn=Jane Doe",
                {"OID.2.5.4.10=Acme", "OID.2.5.4.3=Jane Doe", "OID.2.5.4.6=SI"}},
        SetCase{"LineBreaksAndPlus",
                "CN=A\r\nO=B+OU=C\nL=D",
                {"OID.2.5.4.3=A", "OID.2.5.4.10=B", "OID.2.5.4.11=C", "OID.2.5.4.7=D"}},
        SetCase{"SpacesTrimmedCaseOfValueKept", "  cn  =  jane doe  ", {"OID.2.5.4.3=jane doe"}},
        SetCase{"EveryTableName",
                "CN=1,L=2,O=3,OU=4,E=5,C=6,S=7,ST=8,STREET=9,T=10,G=11,I=12,SN=13,DC=14,"
                "SERIALNUMBER=15",
                {"OID.2.5.4.3=1", "OID.2.5.4.7=2", "OID.2.5.4.10=3", "OID.2.5.4.11=4",
                 "OID.1.2.840.113549.1.9.1=5", "OID.2.5.4.6=6", "OID.2.5.4.8=7", "OID.2.5.4.8=8",
                 "OID.2.5.4.9=9", "OID.2.5.4.12=10", "OID.2.5.4.42=11", "OID.2.5.4.43=12",
                 "OID.2.5.4.4=13", "OID.0.9.2342.19200300.100.1.25=14", "OID.2.5.4.5=15"}},
        SetCase{"UnknownNamesStayUpperCased",
                "emailAddress=x,OID.2.5.4.3=y,uid=z",
                {"EMAILADDRESS=x", "OID.2.5.4.3=y", "UID=z"}},
        SetCase{
            "ComponentWithoutEqualsDropped", "CN=A,Acme,,O=B", {"OID.2.5.4.3=A", "OID.2.5.4.10=B"}},
        SetCase{"NameOnlyOrValueOnlyDropped", "CN=,=x,O==B", {"OID.2.5.4.10=B"}},
        SetCase{"SecondEqualsEndsValue", "CN=a=b", {"OID.2.5.4.3=a"}},
        SetCase{"DuplicatesCollapse", "CN=A,cn=A, CN = A", {"OID.2.5.4.3=A"}},
        SetCase{"EscapedCommaNotInterpreted",
                "CN=Acme Signer,O=Acme\\, Inc.,C=SI",
                {"OID.2.5.4.3=Acme Signer", "OID.2.5.4.10=Acme\\", "OID.2.5.4.6=SI"}},
        SetCase{"Empty", "", {}}),
    qtest::CaseName<SetCase>);

// exact is the expected CompareDNs result with the subset flag false; subset is the result with it
// true.
struct CompareCase {
    const char* name;
    std::string query;
    std::string dn;
    bool exact;
    bool subset;
};

class CompareDNsTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareDNsTest, ComparesSets) {
    const CompareCase& c = GetParam();
    // With false the two sets must be equal. With true every component of query must appear in dn,
    // so a query with fewer components passes only this form.
    EXPECT_EQ(DNCompare::CompareDNs(c.query, c.dn, false), c.exact);
    EXPECT_EQ(DNCompare::CompareDNs(c.query, c.dn, true), c.subset);
}

// An empty query gives an empty set, which lies inside any set but equals only another empty one,
// hence false then true.
INSTANTIATE_TEST_SUITE_P(
    Pairs, CompareDNsTest,
    ::testing::Values(
        CompareCase{"OrderAndNameCaseIgnored", "c=SI;o=Acme;cn=Jane Doe", "CN=Jane Doe,O=Acme,C=SI",
                    true, true},
        CompareCase{"ValueCaseCounts", "CN=jane doe", "CN=Jane Doe", false, false},
        CompareCase{"FewerComponentsOnlySubset", "CN=Jane Doe,O=Acme", "CN=Jane Doe,O=Acme,C=SI",
                    false, true},
        CompareCase{"MoreComponentsNeither", "CN=Jane Doe,O=Acme,C=SI", "CN=Jane Doe,O=Acme", false,
                    false},
        CompareCase{"EmailAddressIsNotE", "emailAddress=x", "E=x", false, false},
        CompareCase{"StAndSAreOne", "S=Ljubljana", "ST=Ljubljana", true, true},
        CompareCase{"MultiValuedSplitsAtPlus", "UID=42,CN=Multi Value,O=Quorvex Test,C=SI",
                    "CN=Multi Value+UID=42,O=Quorvex Test,C=SI", true, true},
        // Escapes are not read: everything after an escaped comma is lost on both sides.
        CompareCase{"EscapedCommaLosesRest", "CN=A,O=Acme\\, Inc.", "CN=A,O=Acme\\, Other", true,
                    true},
        // A printed DN escapes non-ASCII bytes, so the letters themselves do not match.
        CompareCase{"UnescapedLetterDoesNotMatchPrintedDN", "CN=Žiga Čuk",
                    "CN=\\C5\\BDiga \\C4\\8Cuk", false, false},
        CompareCase{"EmptyQuerySubsetOfAnything", "", "CN=A", false, true}),
    qtest::CaseName<CompareCase>);

struct IsDNCase {
    const char* name;
    std::string text;
    bool isDN;
};

class IsDNTest : public ::testing::TestWithParam<IsDNCase> {};

// IsDN is true as soon as the text holds one of '=', ',', ';', CR, LF or '+'. A bare attribute
// name such as "CN" does not count.
TEST_P(IsDNTest, SpotsSeparators) { EXPECT_EQ(DNCompare::IsDN(GetParam().text), GetParam().isDN); }

INSTANTIATE_TEST_SUITE_P(
    Texts, IsDNTest,
    ::testing::Values(IsDNCase{"PlainName", "Jane Doe", false}, IsDNCase{"Empty", "", false},
                      IsDNCase{"NameOnly", "CN", false}, IsDNCase{"EqualsSign", "a=b", true},
                      IsDNCase{"Comma", "Doe, Jane", true}, IsDNCase{"Semicolon", "a;b", true},
                      IsDNCase{"CarriageReturn", "a\rb", true}, IsDNCase{"LineFeed", "a\nb", true},
                      IsDNCase{"Plus", "a+b", true}),
    qtest::CaseName<IsDNCase>);

// Each comparison follows a Release and still maps lower-case cn to the same OID as CN, so the
// comparer is rebuilt on next use instead of being left without its name table.
TEST(DNCompareSingletonTest, ReleaseBuildsAFreshTable) {
    DNCompare::Release();
    EXPECT_TRUE(DNCompare::CompareDNs("cn=x", "CN=x", false));
    DNCompare::Release();
    EXPECT_TRUE(DNCompare::CompareDNs("cn=x", "CN=x", false));
}

}  // namespace
