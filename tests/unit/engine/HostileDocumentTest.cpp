// Documents built to cost time, memory or stack: each is refused by parseXML with -7 and
// the text of the bound it breaks, and a document right at each bound still parses.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "engine/LimitedDOMParser.h"
#include "engine/QvexCode.h"
#include "engine/XmlTestUtil.h"
#include "support/MsgLoader.h"

namespace {

using etest::Parsed;
using std::string;

string Repeat(const string& text, std::size_t times) {
    string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

string Nested(std::size_t depth) { return "XML:" + Repeat("<a>", depth) + Repeat("</a>", depth); }

string WithAttributes(std::size_t count) {
    string xml = "XML:<a";
    for (std::size_t i = 0; i < count; ++i) xml += " a" + std::to_string(i) + "=\"\"";
    return xml + "/>";
}

// An entity of `length` characters used `uses` times, in content or in one attribute.
string EntityUses(std::size_t length, std::size_t uses, bool inAttribute) {
    const string head = "XML:<!DOCTYPE a [<!ENTITY e \"" + string(length, 'x') + "\">]>";
    const string references = Repeat("&e;", uses);
    return head + (inAttribute ? "<a v=\"" + references + "\"/>" : "<a>" + references + "</a>");
}

struct HostileCase {
    const char* name;
    std::function<string()> make;
    int message;  // 0: the document parses
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

const HostileCase kHostileCases[] = {
    {"DeepNesting", [] { return Nested(100000); }, QVEX_MSG_DOCUMENT_TOO_DEEP},
    {"NestingAtTheBound", [] { return Nested(kMaxElementDepth); }, 0},
    {"NestingOverTheBound", [] { return Nested(kMaxElementDepth + 1); },
     QVEX_MSG_DOCUMENT_TOO_DEEP},
    {"ManyAttributes", [] { return WithAttributes(200000); }, QVEX_MSG_TOO_MANY_ATTRIBUTES},
    {"AttributesAtTheBound", [] { return WithAttributes(kMaxAttributesPerElement); }, 0},
    {"AttributesOverTheBound", [] { return WithAttributes(kMaxAttributesPerElement + 1); },
     QVEX_MSG_TOO_MANY_ATTRIBUTES},
    // 40,000 uses stay under the count limit; expanded they would need gigabytes.
    {"LongEntityInContent", [] { return EntityUses(100000, 40000, false); },
     QVEX_MSG_ENTITY_TOO_LONG},
    {"LongEntityInAttribute", [] { return EntityUses(100000, 40000, true); },
     QVEX_MSG_ENTITY_TOO_LONG},
    {"EntityAtTheBound", [] { return EntityUses(kMaxEntityLength, 3, true); }, 0},
    {"ShortEntityUsedOftenInContent", [] { return EntityUses(kMaxEntityLength, 2000, false); },
     QVEX_MSG_ENTITY_EXPANSION_TOO_LARGE},
    // Nested expansions count with every level.
    {"NestedEntities",
     [] {
         return "XML:<!DOCTYPE a [<!ENTITY e \"" + string(1000, 'x') + "\"><!ENTITY f \"" +
                Repeat("&e;", 100) + "\">]><a>" + Repeat("&f;", 20) + "</a>";
     },
     QVEX_MSG_ENTITY_EXPANSION_TOO_LARGE},
    {"ExpansionsUnderTheBound", [] { return EntityUses(1000, 1000, false); }, 0},
};

class HostileDocumentTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileDocumentTest, IsRefusedWithTheTextOfItsBound) {
    const HostileCase& c = GetParam();
    Parsed parsed(c.make());
    if (c.message == 0) {
        EXPECT_TRUE(parsed.ok) << parsed.result.errorMessage;
        EXPECT_EQ(parsed.result.error, QVEX_RESULT_SUCCESS);
        return;
    }
    EXPECT_FALSE(parsed.ok);
    EXPECT_EQ(parsed.result.error, QVEX_RESULT_PARSE_ERROR);
    EXPECT_EQ(string(parsed.result.errorMessage), MsgLoaderFile::Instance()->Message(c.message));
}

INSTANTIATE_TEST_SUITE_P(Documents, HostileDocumentTest, ::testing::ValuesIn(kHostileCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             return string(info.param.name);
                         });

#if !defined(__SANITIZE_ADDRESS__)
// Bytes of address space the process holds now.
std::size_t AddressSpace() {
    unsigned long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}
#endif

// A parse that runs out of memory is a parse error with its own text, and the parser's
// settings are put back without an exception escaping (which ended the process).
TEST(HostileDocument, RunningOutOfMemoryIsAParseError) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSpace limits do not work with AddressSanitizer";
#else
    const string text = "XML:<a>" + string(64 * 1024 * 1024, 'x') + "</a>";
    const string expected = MsgLoaderFile::Instance()->Message(QVEX_MSG_DOCUMENT_OUT_OF_MEMORY);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The text as UTF-16 alone needs twice its size.
        const rlimit limit{AddressSpace() + 96 * 1024 * 1024, RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &limit);
        int status = 3;
        {
            LimitedDOMParser parser;
            _QUORVEX_RESULT result{};
            InitResult(result, false);
            const bool ok = parseXML(parser, text, result);
            status = !ok && result.error == QVEX_RESULT_PARSE_ERROR &&
                             string(result.errorMessage) == expected
                         ? 0
                         : 2;
        }
        _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the parse ended the process";
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

}  // namespace
