/*
 * Checks the fixed-size text fields of an operation result. StringToField writes text into a char
 * field, cutting it so a terminating NUL fits without splitting a UTF-8 sequence, and zeroes the
 * rest of the field. FieldToString reads a field back up to the first NUL or the field's end. The
 * file also checks that isOutputType treats its second argument as a set of bits where any one bit
 * is enough, and that InitResult clears a result that was full of junk.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/QvexCertInfo.h"
#include "engine/QvexCode.h"

namespace {

using std::string;

struct FieldCase {
    const char* name;
    string text;
    // The size counts the terminating NUL, so at most size - 1 text bytes are stored.
    size_t size;
    string stored;  // the text part of the field; the rest must be zero
};

// Worked cuts: with size 6 there is room for 5 bytes, but three two-byte letters need 6, so the
// third is dropped whole and 4 bytes stay. Six continuation bytes with size 5 fill the 4 bytes of
// room, and the back-off stops after three of them, leaving one byte.
const FieldCase kFieldCases[] = {
    {"ShortTextWhole", "Jane", 100, "Jane"},
    {"EmptyTextClearsTheField", "", 8, ""},
    {"ExactlySizeMinusOneFits", string(99, 's'), 100, string(99, 's')},
    {"LongerTextCutToSizeMinusOne", string(150, 's'), 100, string(99, 's')},
    {"TwoByteLetterThatDoesNotFitIsLeftOut", "\xC5\xA1\xC5\xA1\xC5\xA1", 6, "\xC5\xA1\xC5\xA1"},
    {"ThreeByteLetterThatDoesNotFitIsLeftOut", "ab\xE2\x82\xAC", 5, "ab"},
    {"FourByteLetterThatDoesNotFitIsLeftOut", "a\xF0\x9F\x98\x80", 4, "a"},
    {"LetterEndingAtTheLimitStays",
     "ab\xE2\x82\xAC"
     "c",
     6, "ab\xE2\x82\xAC"},
    {"BytesThatAreNoUtf8LoseAtMostThree", string(6, '\x80'), 5, string(1, '\x80')},
    {"StatusOfFiveBytes", "10X1extra", 5, "10X1"},
    {"SizeOneHoldsOnlyTheNul", "abc", 1, ""},
};

class StringToFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(StringToFieldTest, StoresTheTextZeroPaddedAndReadsItBack) {
    const FieldCase& c = GetParam();
    std::vector<char> field(c.size + 1, 'Z');  // one guard byte past the field
    QvexCertInfo::StringToField(c.text, field.data(), c.size);

    string expected = c.stored;
    // Every byte after the stored text, up to the field's end, must be NUL.
    expected.resize(c.size, '\0');
    EXPECT_EQ(string(field.data(), c.size), expected);
    EXPECT_EQ(field[c.size], 'Z') << "nothing written past the field";

    // Starts non-empty so the test shows that FieldToString replaces the string instead of
    // appending to it.
    string back = "old";
    QvexCertInfo::FieldToString(field.data(), back, c.size);
    EXPECT_EQ(back, c.stored);
}

INSTANTIATE_TEST_SUITE_P(Cases, StringToFieldTest, ::testing::ValuesIn(kFieldCases),
                         [](const auto& info) { return string(info.param.name); });

TEST(FieldToStringTest, StopsAtTheFirstNulOrTheFieldEnd) {
    const char full[5] = {'a', 'b', 'c', 'd', 'e'};
    // The one-argument form reads at most the array's size, so a field with no NUL yields all five
    // bytes.
    EXPECT_EQ(QvexCertInfo::FieldToString(full), "abcde") << "no NUL: the whole field";
    const char embedded[6] = {'a', '\0', 'b', 'c', '\0', '\0'};
    EXPECT_EQ(QvexCertInfo::FieldToString(embedded), "a");
    string text = "kept?";
    // A null field gives an empty string and replaces what the string held before.
    QvexCertInfo::FieldToString(nullptr, text, 5);
    EXPECT_EQ(text, "");
}

TEST(OptionWordTest, AnyOfTheGivenBitsCounts) {
    const struct {
        int32_t word;
        int32_t bits;
        bool set;
    } cases[] = {
        {QVEX_OPTION_DETACHED | QVEX_OPTION_SHOW_STATUS, QVEX_OPTION_SHOW_STATUS, true},
        {QVEX_OPTION_SHOW_STATUS, QVEX_OPTION_DETACHED | QVEX_OPTION_SHOW_STATUS, true},
        {QVEX_OPTION_SHA256, QVEX_OPTION_SHA384 | QVEX_OPTION_SHA512, false},
        {QVEX_OPTION_SIGN_HASH, QVEX_OPTION_SIGN_HASH, true},
        {-1, QVEX_OPTION_UUID_IDS, true},
        {0, -1, false},
    };
    // Any shared bit makes the result true. As the word, -1 holds every bit; as the bits, -1 still
    // gives false against a word of 0.
    for (const auto& c : cases)
        EXPECT_EQ(isOutputType(c.word, c.bits), c.set) << std::hex << c.word << " & " << c.bits;
}

TEST(InitResultTest, StartsAsSuccessWithoutEntries) {
    _QUORVEX_RESULT result;
    // Filling every byte with 0x5A means each check below proves that InitResult wrote that field.
    memset(&result, 0x5A, sizeof(result));
    InitResult(result, false);
    EXPECT_EQ(result.error, QVEX_RESULT_SUCCESS);
    EXPECT_EQ(result.cXML, nullptr);
    EXPECT_EQ(result.xmlLength, 0);
    EXPECT_EQ(result.infoCount, 0);
    EXPECT_EQ(QvexCertInfo::FieldToString(result.errorMessage), "");
    EXPECT_EQ(QvexCertInfo::FieldToString(result.certInfo[0].status), "");
    EXPECT_EQ(QvexCertInfo::FieldToString(result.tsInfo[4].nonce), "");

    // With true, only the first certificate entry starts as unchecked.
    InitResult(result, true);
    EXPECT_EQ(QvexCertInfo::FieldToString(result.certInfo[0].status), "XXXX")
        << "signing, encryption and decryption start from unchecked";
    EXPECT_EQ(QvexCertInfo::FieldToString(result.certInfo[1].status), "");
}

}  // namespace
