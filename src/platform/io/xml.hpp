#pragma once
// XML reading: elements, attributes, inner text.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gv {

class XmlElement {
public:
    XmlElement() = default;
    explicit operator bool() const { return node_ != nullptr; }
    std::string name() const;
    /// Attribute value; nullopt when absent.
    std::optional<std::string> attribute(const std::string& name) const;
    /// (name, value) pairs in document order.
    std::vector<std::pair<std::string, std::string>> attributes() const;
    /// Text content of the element (its child text nodes, concatenated).
    std::string text() const;
    /// The same text without a copy when the element holds one text node (the usual case); else
    /// the text is put together in `scratch`. The view lives as long as the document (or scratch).
    std::string_view text(std::string& scratch) const;
    /// Child elements, all or by name.
    std::vector<XmlElement> children(const std::string& name = {}) const;
    XmlElement firstChild(const std::string& name = {}) const;
    /// First element with that name anywhere below (depth-first, document order).
    XmlElement findFirst(const std::string& name) const;
    /// Every element with that name below, in document order.
    std::vector<XmlElement> findAll(const std::string& name) const;

private:
    friend class XmlDocument;
    explicit XmlElement(const void* node) : node_(node) {}
    const void* node_ = nullptr;
};

class XmlDocument {
public:
    /// Parses a document; throws GameError with the parser's description on malformed input.
    static XmlDocument parse(const std::string& text);
    XmlElement root() const;
    XmlElement findFirst(const std::string& name) const;
    std::vector<XmlElement> findAll(const std::string& name) const;

private:
    std::shared_ptr<void> doc_;
};

} // namespace gv
