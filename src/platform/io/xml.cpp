// XML reading over pugixml.
#include "platform/io/xml.hpp"

#include "platform/core/game_error.hpp"

#include <pugixml.hpp>

namespace gv {
namespace {

// Elements store a plain pointer so that the header needs no pugixml. It must come from
// internal_object(); the const is cast away because the handle's constructor takes a mutable
// pointer.
pugi::xml_node nodeOf(const void* p) {
    return pugi::xml_node(static_cast<pugi::xml_node_struct*>(const_cast<void*>(p)));
}

// The next element after `c` in document order below `top`, or null after the last one. The walk
// keeps no stack of its own (each node knows its parent), so a document of any depth is walked in
// constant memory: a map file of a hundred thousand nested elements must not end the process.
pugi::xml_node nextBelow(pugi::xml_node c, pugi::xml_node top) {
    // Going down comes first, which gives document order; text and comments are skipped.
    for (pugi::xml_node d = c.first_child(); d; d = d.next_sibling())
        if (d.type() == pugi::node_element) return d;
    // With nothing below, climb until some level has a later element. In <a><b/></a><c/>, b has no
    // sibling, so the walk climbs to a and finds c. Stopping at top keeps it inside the subtree.
    for (pugi::xml_node n = c; n && n != top; n = n.parent())
        for (pugi::xml_node s = n.next_sibling(); s; s = s.next_sibling())
            if (s.type() == pugi::node_element) return s;
    return {};
}

pugi::xml_node firstElementBelow(pugi::xml_node top) {
    for (pugi::xml_node d = top.first_child(); d; d = d.next_sibling())
        if (d.type() == pugi::node_element) return d;
    return {};
}

// The caller supplies make because XmlElement's constructor is private: only its own members and
// those of XmlDocument may call it, so each of them defines the lambda itself.
template <class Make>
void collect(pugi::xml_node top, const std::string& name, std::vector<XmlElement>& out, const Make& make) {
    for (pugi::xml_node c = firstElementBelow(top); c; c = nextBelow(c, top))
        if (name == c.name()) out.push_back(make(c));
}

// The search starts below top, so top itself is never a match.
pugi::xml_node findFirstBelow(pugi::xml_node top, const std::string& name) {
    for (pugi::xml_node c = firstElementBelow(top); c; c = nextBelow(c, top))
        if (name == c.name()) return c;
    return {};
}

} // namespace

std::string XmlElement::name() const { return node_ ? nodeOf(node_).name() : ""; }

// An attribute that is present but empty gives an empty string; nullopt means it is absent or the
// element is null.
std::optional<std::string> XmlElement::attribute(const std::string& name) const {
    if (!node_) return std::nullopt;
    pugi::xml_attribute a = nodeOf(node_).attribute(name.c_str());
    if (!a) return std::nullopt;
    return std::string(a.value());
}

std::vector<std::pair<std::string, std::string>> XmlElement::attributes() const {
    std::vector<std::pair<std::string, std::string>> out;
    if (!node_) return out;
    for (pugi::xml_attribute a : nodeOf(node_).attributes()) out.emplace_back(a.name(), a.value());
    return out;
}

std::string XmlElement::text() const {
    std::string out;
    if (!node_) return out;
    // Only direct text and CDATA children count: <a>x<b>y</b>z</a> gives "xz".
    for (pugi::xml_node c = nodeOf(node_).first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
    return out;
}

std::string_view XmlElement::text(std::string& scratch) const {
    if (!node_) return {};
    pugi::xml_node only;
    int texts = 0;
    // Remembers the latest text node and counts them; the node is used only when the count is one.
    for (pugi::xml_node c = nodeOf(node_).first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) only = c, ++texts;
    if (texts == 0) return {};
    // This view points into the document's own memory, so the document must outlive it; scratch is
    // left untouched.
    if (texts == 1) return only.value();
    // Two or more pieces do not lie side by side in memory, so they are joined in scratch. Reusing
    // scratch for another call invalidates this view.
    scratch = text();
    return scratch;
}

std::vector<XmlElement> XmlElement::children(const std::string& name) const {
    const auto make = [](pugi::xml_node n) { return n ? XmlElement(n.internal_object()) : XmlElement(); };
    std::vector<XmlElement> out;
    if (!node_) return out;
    // An empty name matches every element. Only direct children are looked at, unlike findAll().
    for (pugi::xml_node c = nodeOf(node_).first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && (name.empty() || name == c.name())) out.push_back(make(c));
    return out;
}

// Same matching as children(), but stops at the first hit and builds no vector. A null element or
// no match gives a null element, so calls can be chained.
XmlElement XmlElement::firstChild(const std::string& name) const {
    const auto make = [](pugi::xml_node n) { return n ? XmlElement(n.internal_object()) : XmlElement(); };
    if (!node_) return {};
    for (pugi::xml_node c = nodeOf(node_).first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && (name.empty() || name == c.name())) return make(c);
    return {};
}

XmlElement XmlElement::findFirst(const std::string& name) const {
    const auto make = [](pugi::xml_node n) { return n ? XmlElement(n.internal_object()) : XmlElement(); };
    if (!node_) return {};
    return make(findFirstBelow(nodeOf(node_), name));
}

// Matches may be nested in one another: an element and its descendant of the same name are both
// listed, the outer one first.
std::vector<XmlElement> XmlElement::findAll(const std::string& name) const {
    const auto make = [](pugi::xml_node n) { return n ? XmlElement(n.internal_object()) : XmlElement(); };
    std::vector<XmlElement> out;
    if (node_) collect(nodeOf(node_), name, out, make);
    return out;
}

XmlDocument XmlDocument::parse(const std::string& text) {
    auto doc = std::make_shared<pugi::xml_document>();
    // load_buffer() copies the text, so the caller's string may go afterwards. The encoding is
    // fixed as UTF-8, not detected, and the default options drop comments and whitespace-only
    // text.
    pugi::xml_parse_result r = doc->load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!r) throw GameError(std::string("XML parse error at offset ") + std::to_string(r.offset) + ": " + r.description());
    XmlDocument d;
    // The void pointer keeps the deleter of the real type, so the document is still destroyed
    // properly. Elements hold bare pointers into it and do not keep it alive: some copy of this
    // XmlDocument must outlast them.
    d.doc_ = std::static_pointer_cast<void>(doc);
    return d;
}

XmlElement XmlDocument::root() const {
    const auto make = [](pugi::xml_node n) { return n ? XmlElement(n.internal_object()) : XmlElement(); };
    if (!doc_) return {};
    return make(static_cast<pugi::xml_document*>(doc_.get())->document_element());
}

XmlElement XmlDocument::findFirst(const std::string& name) const {
    const auto make = [](pugi::xml_node n) { return n ? XmlElement(n.internal_object()) : XmlElement(); };
    if (!doc_) return {};
    // The walk starts at the document node, above the root element, so the root itself can match
    // here, which it cannot in XmlElement::findFirst().
    return make(findFirstBelow(*static_cast<pugi::xml_document*>(doc_.get()), name));
}

std::vector<XmlElement> XmlDocument::findAll(const std::string& name) const {
    const auto make = [](pugi::xml_node n) { return n ? XmlElement(n.internal_object()) : XmlElement(); };
    std::vector<XmlElement> out;
    // As in findFirst(), the root element is among the candidates.
    if (doc_) collect(*static_cast<pugi::xml_document*>(doc_.get()), name, out, make);
    return out;
}

} // namespace gv
