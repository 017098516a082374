/*
 * Tests the NPUtils conversions between variants, identifiers and std::string against the fake
 * browser, which is installed fresh before each test. TearDown turns allocation failure off and
 * checks that every browser block allocated during the test was freed. Any conversion that copies
 * into browser memory must therefore be paired with a release.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "FakeBrowser.h"
#include "plugin/BrowserFuncs.h"
#include "plugin/NPUtils.h"

namespace {

class NPUtilsTest : public ::testing::Test {
protected:
    void SetUp() override { fake::Install(); }
    void TearDown() override {
        // Reset before the check so a test that stopped halfway cannot leave allocation failing
        // for the next test.
        fake::FailAllocations(false);
        EXPECT_EQ(fake::OpenAllocations(), 0) << "every browser allocation is freed";
    }
};

// These helpers do not copy: String points at the caller's bytes with the stated length, so no
// browser memory is used.
NPVariant String(const char* bytes, uint32_t length) {
    NPVariant v;
    StringToNPVariant(bytes, length, v);
    return v;
}
NPVariant Int(int32_t i) {
    NPVariant v;
    Int32ToNPVariant(i, v);
    return v;
}
NPVariant Double(double d) {
    NPVariant v;
    DoubleToNPVariant(d, v);
    return v;
}
NPVariant Null() {
    NPVariant v;
    NullToNPVariant(v);
    return v;
}

// Output comes from the variant's length, not a NUL, so "abcdef" with length 2 gives "ab" and
// embedded NULs survive. Non-string variants and a null pointer clear the output.
TEST_F(NPUtilsTest, VariantToStringTakesStringBytesByLength) {
    struct Case {
        const char* what;
        NPVariant variant;
        std::string expected;
    } cases[] = {
        {"string", String("abc", 3), "abc"},
        {"stated length, not NUL", String("abcdef", 2), "ab"},
        {"embedded NUL", String("a\0b", 3), std::string("a\0b", 3)},
        {"UTF-8", String("\xC5\xBD", 2), "\xC5\xBD"},
        {"int32", Int(5), ""},
        {"double", Double(2.5), ""},
        {"null", Null(), ""},
    };
    for (const Case& c : cases) {
        // Starting from "stale" shows the output is replaced, not appended to.
        std::string text = "stale";
        NPUtils::VariantToString(&c.variant, text);
        EXPECT_EQ(text, c.expected) << c.what;
    }
    std::string text = "stale";
    NPUtils::VariantToString(nullptr, text);
    EXPECT_EQ(text, "");
}

TEST_F(NPUtilsTest, StringToVariantCopiesIntoBrowserMemory) {
    // The empty string works because MemAlloc gives a one-byte block for size 0.
    for (const std::string& text : {std::string("Žiga"), std::string("a\0b", 3), std::string()}) {
        NPVariant v;
        ASSERT_TRUE(NPUtils::StringToVariant(text, &v));
        ASSERT_EQ(v.type, NPVariantType_String);
        EXPECT_EQ(std::string(v.value.stringValue.UTF8Characters, v.value.stringValue.UTF8Length),
                  text);
        // The bytes must be a copy, not the std::string's own buffer.
        EXPECT_NE(v.value.stringValue.UTF8Characters, text.data());
        // Releasing frees the copy through MemFree, which TearDown's zero count checks.
        NPN_ReleaseVariantValue(&v);
    }
}

TEST_F(NPUtilsTest, StringToVariantReportsFailedAllocation) {
    fake::FailAllocations(true);
    NPVariant v;
    // On failed allocation the call returns false and leaves v void, so releasing it would be
    // harmless.
    EXPECT_FALSE(NPUtils::StringToVariant("text", &v));
    EXPECT_EQ(v.type, NPVariantType_Void);
}

// Only ASCII letters change case, and a number identifier gives "". UTF8FromIdentifier allocates
// each name, so TearDown's count shows the conversion frees it.
TEST_F(NPUtilsTest, IdentifierToStringUpperCasesAsciiAndFreesTheName) {
    const struct {
        NPIdentifier id;
        const char* expected;
    } cases[] = {
        {fake::Name("saveToFile"), "SAVETOFILE"},
        {fake::Name("VERSION"), "VERSION"},
        {fake::Name("x_1-z"), "X_1-Z"},
        {fake::Name("stra\xC3\x9F"
                    "e"),
         "STRA\xC3\x9F"
         "E"},  // non-ASCII bytes unchanged
        {fake::Name(""), ""},
        {fake::Number(3), ""},
    };
    for (const auto& c : cases) {
        std::string text = "stale";
        NPUtils::NPIdentifierToString(c.id, text);
        EXPECT_EQ(text, c.expected);
    }
}

// Doubles truncate toward zero: 2147483647.5 becomes INT32_MAX and -2147483648.9 becomes
// INT32_MIN, while 2147483648.0, one past the maximum, is refused. NaN, infinities, strings and
// null are refused too.
TEST_F(NPUtilsTest, VariantToIntTruncatesAndRefusesWhatNoIntHolds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        NPVariant variant;
        bool ok;
        int expected;
    } cases[] = {
        {Int(7), true, 7},
        {Int(INT32_MIN), true, INT32_MIN},
        {Double(3.9), true, 3},
        {Double(-3.9), true, -3},
        {Double(2147483647.5), true, INT32_MAX},
        {Double(-2147483648.9), true, INT32_MIN},
        {Double(2147483648.0), false, 0},
        {Double(1e300), false, 0},
        {Double(nan), false, 0},
        {Double(-inf), false, 0},
        {String("5", 1), false, 0},
        {Null(), false, 0},
    };
    for (const auto& c : cases) {
        int number = 0;
        EXPECT_EQ(NPUtils::VariantToInt(&c.variant, number), c.ok) << c.expected;
        // Zero on refusal holds whether the call leaves number untouched or zeroes it.
        EXPECT_EQ(number, c.expected);
    }
}

}  // namespace
