// The node paths of encryption: which elements a path list selects, in order, and which
// lists select nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <xercesc/dom/DOM.hpp>

#include "engine/EncryptPaths.h"
#include "engine/XmlTestUtil.h"
#include "xmlsec/XmlText.h"

namespace {

// Every element has a distinct name; text and comments between them are not counted.
const char kDocument[] = "XML:<r>text<a><a0/><a1><a10/></a1></a><!-- c --><b/><c><c0/></c></r>";

struct PathCase {
    const char* paths;
    const char* selected;  // names in order, or "fails"
};

const PathCase kCases[] = {
    {"0;X;", "a"},
    {"X;", "r"},
    {"2;X;", "c"},
    {"0;1;0;X;", "a10"},
    {"2;0;X;", "c0"},
    {"2;X;0;X;", "c a"},
    {"0;X;0;X;", "a a"},  // the same position twice
    {"1;X", ""},          // no ";" after the last X: text that is ignored
    {"", ""},
    {"1;X;2", "b"},
    {"3;X;", "fails"},    // past the last sibling
    {"1;0;X;", "fails"},  // into an element without children
    {"0;X;3;X;", "fails"},
    {"9;0;X;", "fails"},  // a failed step is not mended by a later descent
};

TEST(EncryptPathsTest, SelectsTheElementsOfEachPath) {
    for (const PathCase& c : kCases) {
        etest::Parsed parsed(kDocument);
        ASSERT_TRUE(parsed.ok);
        std::string names;
        const int count = WalkEncryptionPaths(parsed.doc(), c.paths, [&](xercesc::DOMElement* e) {
            names += (names.empty() ? "" : " ") + XmlToUtf8(e->getTagName());
        });
        if (std::string(c.selected) == "fails") {
            EXPECT_EQ(count, -1) << c.paths << " selected " << names;
        } else {
            EXPECT_EQ(names, c.selected) << c.paths;
            EXPECT_EQ(count, names.empty() ? 0
                                           : static_cast<int>(
                                                 std::count(names.begin(), names.end(), ' ') + 1))
                << c.paths;
        }
    }
}

// After each selection the walk starts again in the tree as the callback left it.
TEST(EncryptPathsTest, NextPathWalksTheChangedTree) {
    etest::Parsed parsed("XML:<r><a/><b/></r>");
    ASSERT_TRUE(parsed.ok);
    std::string names;
    WalkEncryptionPaths(parsed.doc(), "0;X;0;X;", [&](xercesc::DOMElement* e) {
        names += XmlToUtf8(e->getTagName()) + " ";
        xercesc::DOMElement* replacement = parsed.doc()->createElement(u"z");
        e->getParentNode()->replaceChild(replacement, e)->release();
    });
    EXPECT_EQ(names, "a z ");
}

}  // namespace
