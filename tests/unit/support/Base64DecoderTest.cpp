/*
 * Checks that Base64Decoder takes input in pieces, as 8-bit or UTF-16 text, skips blanks and line
 * breaks and rejects anything else. Decode sizes the output with MaxBytes for the total character
 * count, feeds each piece through Add, always calls Finish and then trims the output to Length.
 * Each case runs at both widths and must give the same verdict and bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Base64Decoder.h"

namespace {

struct DecodeCase {
    const char* name;
    std::vector<std::string> pieces;
    bool decodes;
    std::string bytes;
};

class Base64DecoderTest : public ::testing::TestWithParam<DecodeCase> {};

std::string Decode(const std::vector<std::string>& pieces, bool wide, bool& decodes) {
    std::size_t characters = 0;
    for (const std::string& piece : pieces) characters += piece.size();
    std::string out(Base64Decoder::MaxBytes(characters), '\0');
    Base64Decoder decoder(reinterpret_cast<unsigned char*>(out.data()));
    decodes = true;
    for (const std::string& piece : pieces) {
        // Each char becomes one char16_t, so ASCII pieces reach the UTF-16 Add as the same
        // characters.
        const std::u16string widePiece(piece.begin(), piece.end());
        // Once an Add fails, && skips the remaining pieces.
        decodes = decodes && (wide ? decoder.Add(widePiece) : decoder.Add(piece));
    }
    // Finish is called first so it always runs; input that ends inside a group is judged there.
    decodes = decoder.Finish() && decodes;
    out.resize(decoder.Length());
    return out;
}

// The same text decodes alike as 8-bit and as UTF-16 text.
TEST_P(Base64DecoderTest, DecodesOnlyBase64) {
    const DecodeCase& c = GetParam();
    for (const bool wide : {false, true}) {
        bool decodes = false;
        const std::string bytes = Decode(c.pieces, wide, decodes);
        EXPECT_EQ(decodes, c.decodes) << (wide ? "UTF-16" : "8-bit");
        // Bytes are compared only for inputs that decode; the output of a failed decode is not
        // checked.
        if (c.decodes) {
            EXPECT_EQ(bytes, c.bytes) << (wide ? "UTF-16" : "8-bit");
        }
    }
}

// 100000 characters form 25000 groups of four, each giving 3 bytes: 75000 bytes, all zero because
// A is the Base64 value 0.
const std::string kLong(100000, 'A');

INSTANTIATE_TEST_SUITE_P(
    Texts, Base64DecoderTest,
    ::testing::Values(DecodeCase{"Empty", {}, true, ""},
                      DecodeCase{"Padded", {"QUJDRA=="}, true, "ABCD"},
                      DecodeCase{"BlanksAndLineBreaks", {" QU\tJD\r\nRA==\n"}, true, "ABCD"},
                      DecodeCase{
                          "GroupsSplitAcrossPieces", {"QU", "JDR", "A", "==", ""}, true, "ABCD"},
                      DecodeCase{"LongerThanOnePiece", {kLong}, true, std::string(75000, '\0')},
                      DecodeCase{"BrokenLastGroup", {"QUJDR"}, false, ""},
                      DecodeCase{"OutsideTheAlphabet", {"QU*D"}, false, ""},
                      // OpenSSL would stop at the dash and return "ABC" as if that were all.
                      DecodeCase{"DashInside", {"QUJD-RA="}, false, ""},
                      DecodeCase{"DashAtTheEnd", {"QUJD", "-"}, false, ""},
                      DecodeCase{"MoreAfterThePadding", {"QQ==QUJD"}, false, ""},
                      DecodeCase{"NonAscii", {"QUJD\xC3\xA9RA=="}, false, ""}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

}  // namespace
