#include "support/ResLoader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "TempDir.h"
#include "support/MsgLoader.h"

namespace {

using Entries = std::map<int, std::string>;

struct ParseCase {
    const char* name;
    std::string file;
    Entries numbered;                         // expected entries, exactly
    std::map<std::string, std::string> text;  // expected text-keyed entries (subset)
};

const std::string kLongValue(5000, 'v');

const ParseCase kParseCases[] = {
    {"FirstLineIsAlwaysDiscarded", "110=first\n110=second\n", {{110, "second"}}, {}},
    {"SecondLineEntryDefinesIt", "# header\n110=Text\n", {{110, "Text"}}, {}},
    {"BlanksAroundKeyAndEqualsTrimmedTrailingKept",
     "h\n   110 \t=  \t Invoice signed  \n",
     {{110, "Invoice signed  "}},
     {}},
    {"CommentLineDefinesNothingButHashValueIsWhole",
     "h\n#110=hidden\n111=#not a comment\n",
     {{111, "#not a comment"}},
     {}},
    {"LetterKeysGoToTextMapDigitsThenLettersToNumbers",
     "h\nTitle=Quorvex\n112abc=digits first\n",
     {{112, "digits first"}},
     {{"Title", "Quorvex"}}},
    {"SignedKeys", "h\n-5=minus\n+7=plus\n", {{-5, "minus"}, {7, "plus"}}, {}},
    {"FirstEntryOfAKeyWins", "h\n113=one\n113=two\n", {{113, "one"}}, {}},
    {"LineWithoutEqualsIgnored", "h\nno equals here\n114=x\n", {{114, "x"}}, {}},
    {"CrLfLfAndCrAreLineEnds", "h\r\n1=a\r\n2=b\n3=c\r4=d\r\n", {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}}, {}},
    {"BlankLinesAndIndentationDoNotMatter",
     "h\n\n\n\t  \n   5=e\n\r\n6=f\n",
     {{5, "e"}, {6, "f"}},
     {}},
    {"LastLineWithoutLineEndIsLost", "h\n7=kept\n8=lost", {{7, "kept"}}, {}},
    {"BackslashIsOrdinary", "h\n9=C:\\path\\n\n", {{9, "C:\\path\\n"}}, {}},
    {"EmptyValue", "h\n10=\n", {{10, ""}}, {}},
    {"CommentRightBeforeEntry", "h\n#\n11=after comment\n#x\r\n12=y\n", {{11, "after comment"}, {12, "y"}}, {}},
    {"LongLineKeepsFirst4095Bytes",
     "h\n15=" + kLongValue + "\n16=next\n",
     {{15, std::string(4095 - 3, 'v')}, {16, "next"}},
     {}},
    {"OnlyHeader", "just a header\n", {}, {}},
    {"Empty", "", {}, {}},
};

Entries AllNumbered(const ResLoader& loader, const Entries& expected) {
    Entries found;
    for (const auto& entry : expected) {
        std::string value;
        loader.Get(entry.first, value);
        found[entry.first] = value;
    }
    return found;
}

class ResLoaderParseTest : public ::testing::TestWithParam<ParseCase> {};

// The same entries whatever the block size the bytes arrive in.
TEST_P(ResLoaderParseTest, GivesTheSameEntriesForAnyBlockSize) {
    const ParseCase& c = GetParam();
    for (size_t block : {size_t(1), size_t(2), size_t(3), size_t(5), size_t(7), size_t(513),
                         size_t(4096), c.file.size() + 1}) {
        SCOPED_TRACE("block size " + std::to_string(block));
        ResLoader loader;
        loader.BeginProcessing();
        for (size_t pos = 0; pos < c.file.size(); pos += block)
            loader.ProcessBlock(c.file.data() + pos, std::min(block, c.file.size() - pos));
        loader.EndProcessing();

        EXPECT_EQ(AllNumbered(loader, c.numbered), c.numbered);
        for (const auto& entry : c.text) {
            std::string value;
            loader.Get(entry.first, value);
            EXPECT_EQ(value, entry.second);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ResLoaderParseTest, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ResLoaderTest, UnknownKeysAreEmptyAndTextKeysAreNotNumbers) {
    ResLoader loader;
    loader.BeginProcessing();
    const std::string file = "h\nabc=letters\n";
    loader.ProcessBlock(file.data(), file.size());
    loader.EndProcessing();
    std::string value = "stale";
    loader.Get(0, value);
    EXPECT_EQ(value, "");
    loader.Get("missing", value);
    EXPECT_EQ(value, "");
}

TEST(ResLoaderTest, LoadReadsAFileAndFailsOnlyWhenItCannotBeOpened) {
    TempDir dir;
    std::string file = "h\n";
    for (int i = 0; i < 400; ++i) file += std::to_string(i) + "=text " + std::to_string(i) + "\n";
    WriteWholeFile(dir / "Quorvex.msg", file);

    ResLoader loader;
    ASSERT_TRUE(loader.Load(dir / "Quorvex.msg"));
    std::string value;
    loader.Get(399, value);
    EXPECT_EQ(value, "text 399");
    loader.Get(0, value);
    EXPECT_EQ(value, "text 0");

    ResLoader missing;
    EXPECT_FALSE(missing.Load(dir / "absent.msg"));
}

struct LanguageCase {
    int language;
    const char* expected;
};

class MsgLoaderLanguageTest : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(MsgLoaderLanguageTest, ReadsTheBlockOfTheLanguageWithoutFallBack) {
    TempDir dir;
    WriteWholeFile(dir / "Quorvex.msg",
                   "header\n110=english\n1110=slovenian\n6110=sixth\n120=\n");
    MsgLoaderFile loader(dir / "Quorvex.msg");
    loader.SetLanguage(GetParam().language);
    std::string text;
    loader.LoadMessage(110, text);
    EXPECT_EQ(text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Languages, MsgLoaderLanguageTest,
                         ::testing::Values(LanguageCase{0, "english"}, LanguageCase{1, "slovenian"},
                                           LanguageCase{2, "??? "}, LanguageCase{6, "sixth"},
                                           LanguageCase{7, "english"}, LanguageCase{-1, "english"}),
                         [](const auto& info) {
                             const int language = info.param.language;
                             return (language < 0 ? "Minus" : "") + std::to_string(std::abs(language));
                         });

TEST(MsgLoaderTest, EmptyOrMissingTextsAndMissingFileAnswerQuestionMarks) {
    TempDir dir;
    WriteWholeFile(dir / "Quorvex.msg", "header\n120=\n");
    MsgLoaderFile loader(dir / "Quorvex.msg");
    EXPECT_EQ(loader.Message(120), "??? ");
    EXPECT_EQ(loader.Message(121), "??? ");

    MsgLoaderFile absent(dir / "absent.msg");
    EXPECT_EQ(absent.Message(110), "??? ");
}

// Every number the system looks up has a text in each shipped language.
TEST(ShippedMessageFileTest, HasEveryTextInEnglishSlovenianAndGerman) {
    std::vector<int> numbers = {103, 104, 105, 110, 112, 113, 114, 116, 117, 140,
                                179, 180, 181, 182, 501, 502};
    for (int n = 119; n <= 125; ++n) numbers.push_back(n);
    for (int n = 128; n <= 138; ++n) numbers.push_back(n);
    for (int n = 155; n <= 176; ++n)
        if (n != 166) numbers.push_back(n);  // 166 is not used
    for (int n = 185; n <= 188; ++n) numbers.push_back(n);

    MsgLoaderBase::Release();
    MsgLoaderBase* loader = MsgLoaderFile::Instance();
    ASSERT_NE(loader, nullptr);
    for (int language : {0, 1, 2}) {
        loader->SetLanguage(language);
        for (int number : numbers) {
            EXPECT_NE(loader->Message(number), "??? ")
                << "message " << number << " in language " << language;
        }
    }
    loader->SetLanguage(0);
    const std::string english = loader->Message(110);
    loader->SetLanguage(2);
    EXPECT_NE(loader->Message(110), english) << "the German block repeats the English one";
    loader->SetLanguage(0);
    MsgLoaderBase::Release();
}

}  // namespace
