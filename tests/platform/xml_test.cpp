// XML reading: elements, attributes, text, look-ups and malformed input.
#include "platform/core/text.hpp"
#include "platform/io/xml.hpp"

#include <gtest/gtest.h>

using namespace gv;

// Parses small documents from string literals and checks the element handles that come back.
// Look-ups on the document or an element search all levels below, while children() and
// firstChild() look one level down. A missing element or attribute tests as false, so callers can
// check before use.
TEST(Xml, ElementsAttributesAndText) {
    const auto doc = XmlDocument::parse(R"(<?xml version="1.0"?>
<map width="4" height="2"><tileset firstgid="1" source="tiles.tsx"/>
 <layer name="g" width="4" height="2"><data encoding="csv">
1,2,
3,0</data></layer><layer width="9"/></map>)");
    const XmlElement root = doc.root();
    ASSERT_TRUE(root);
    EXPECT_EQ(root.name(), "map");
    EXPECT_EQ(root.attribute("width"), "4");
    EXPECT_FALSE(root.attribute("missing"));
    const auto layer = doc.findFirst("layer");
    EXPECT_EQ(layer.attributes(), (std::vector<std::pair<std::string, std::string>>{{"name", "g"}, {"width", "4"}, {"height", "2"}}));
    // The text starts with the line break after the opening tag, so it is trimmed; the break
    // between the rows stays.
    EXPECT_EQ(trim(layer.findFirst("data").text()), "1,2,\n3,0");
    EXPECT_EQ(doc.findAll("layer").size(), 2u);
    EXPECT_EQ(root.children().size(), 3u);
    EXPECT_EQ(root.children("layer").size(), 2u);
    EXPECT_EQ(root.firstChild().name(), "tileset");
    EXPECT_EQ(root.firstChild("layer").attribute("name"), "g");
    EXPECT_FALSE(root.firstChild("nothing"));
    EXPECT_FALSE(doc.findFirst("nothing"));
    EXPECT_EQ(XmlElement().text(), "");
}

TEST(Xml, NestedLookUpsAreDepthFirstInDocumentOrder) {
    const auto doc = XmlDocument::parse(
        "<tileset><tile id='5'><properties><property name='a' value='1'/></properties></tile>"
        "<tile><properties/></tile><tile/></tileset>");
    const auto tiles = doc.findAll("tile");
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_EQ(tiles[0].firstChild().firstChild().attribute("value"), "1");
    // The second tile holds an empty element, which is still a child; the third holds none.
    EXPECT_TRUE(tiles[1].firstChild());
    EXPECT_TRUE(tiles[1].firstChild().children().empty());
    EXPECT_FALSE(tiles[2].firstChild());
    EXPECT_EQ(doc.root().findAll("property").size(), 1u);
}

TEST(Xml, LookUpsWalkSiblingsAndDeepNestingInDocumentOrder) {
    // Siblings after a deep branch, and a branch whose last element is the one asked for.
    const auto doc = XmlDocument::parse("<r><a n='1'><b><a n='2'/></b></a><c><d><e/></d></c><a n='3'/>text<b/></r>");
    std::vector<std::string> order;
    for (const auto& a : doc.findAll("a")) order.push_back(*a.attribute("n"));
    EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(doc.root().firstChild("c").findAll("e").size(), 1u);
    EXPECT_FALSE(doc.root().firstChild("c").findFirst("a")); // the walk stays below its element
    EXPECT_EQ(doc.findAll("b").size(), 2u);

    // A map file can nest as deep as it likes: the look-ups walk it without recursing (150,000
    // levels overflowed the frame thread's stack when each level was a call).
    constexpr int kDepth = 150000;
    std::string deep;
    for (int i = 0; i < kDepth; ++i) deep += "<e>";
    deep += "<last/>";
    for (int i = 0; i < kDepth; ++i) deep += "</e>";
    const auto big = XmlDocument::parse(deep);
    EXPECT_TRUE(big.findFirst("last"));
    EXPECT_FALSE(big.findFirst("missing"));
    EXPECT_EQ(big.findAll("e").size(), static_cast<std::size_t>(kDepth));
    EXPECT_EQ(big.root().findAll("last").size(), 1u);
}

TEST(Xml, MalformedInputThrows) {
    // In turn: crossed tags, an unfinished tag, no input, an unquoted attribute value, and text
    // without an element.
    for (const char* bad : {"<a><b></a>", "<a", "", "<a x=1/>", "text only"})
        EXPECT_THROW(XmlDocument::parse(bad), GameError) << bad;
}
