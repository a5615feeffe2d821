#include "xml/xml_tree.h"

namespace mivuno::xml {
namespace {

// The node after node in document order among those below root; node's own children are passed over unless
// enter is true.
pugi::xml_node nextBelow(pugi::xml_node node, const pugi::xml_node& root, bool enter) {
    if (enter && node.first_child()) return node.first_child();
    while (!node.next_sibling() && node.parent() != root) node = node.parent();
    return node.next_sibling();
}

// Whether more than limit elements are open at element (itself included); at most limit + 1 are counted.
bool deeperThan(pugi::xml_node element, std::size_t limit) {
    std::size_t depth = 0;
    for (; element && element.type() == pugi::node_element; element = element.parent())
        if (++depth > limit) return true;
    return false;
}

// pugixml sets no depth limit of its own: its parser keeps its place in the tree it builds rather than on the
// call stack, so any nesting within the byte limit parses. The depth is checked on the parsed tree (a walk
// that does not recurse either), together with the names every element must have.
bool withinLimits(const pugi::xml_document& doc, const XmlLimits& limits) {
    for (pugi::xml_node node = doc.first_child(); node; node = nextBelow(node, doc, true)) {
        if (node.type() == pugi::node_doctype && !limits.allowDoctype) return false;
        if (node.type() != pugi::node_element) continue;
        if (localName(node).empty() || deeperThan(node, limits.depth)) return false;
    }
    return true;
}

}  // namespace

bool readXml(pugi::xml_document& doc, std::string_view xml, const XmlLimits& limits) {
    doc.reset();
    if (xml.size() > limits.bytes) return false;
    // CDATA kept as text, a blank-only text kept where it is an element's whole content; comments and
    // processing instructions are passed over; a DOCTYPE is kept as a node so that it can be refused.
    unsigned options = pugi::parse_cdata | pugi::parse_wconv_attribute | pugi::parse_eol |
                       pugi::parse_ws_pcdata_single | pugi::parse_doctype;
    if (limits.readReferences) options |= pugi::parse_escapes;
    const pugi::xml_parse_result result =
        doc.load_buffer(xml.data(), xml.size(), options, pugi::encoding_utf8);
    if (!result || !doc.document_element() || !withinLimits(doc, limits)) {
        doc.reset();
        return false;
    }
    return true;
}

std::string_view localName(const pugi::xml_node& element) {
    const std::string_view name = element.name();
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node childElement(const pugi::xml_node& parent, std::string_view local) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && localName(child) == local) return child;
    return {};
}

pugi::xml_node descendantElement(const pugi::xml_node& parent, std::string_view local) {
    for (pugi::xml_node node = parent.first_child(); node; node = nextBelow(node, parent, true))
        if (node.type() == pugi::node_element && localName(node) == local) return node;
    return {};
}

std::vector<pugi::xml_node> elementsNamed(const pugi::xml_node& parent, std::string_view local) {
    std::vector<pugi::xml_node> out;
    pugi::xml_node node = parent.first_child();
    while (node) {
        const bool match = node.type() == pugi::node_element && localName(node) == local;
        if (match) out.push_back(node);
        node = nextBelow(node, parent, !match);
    }
    return out;
}

std::string xmlText(const pugi::xml_node& element) {
    std::string out;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) out += child.value();
    return out;
}

bool hasChildElement(const pugi::xml_node& element) {
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element) return true;
    return false;
}

}  // namespace mivuno::xml
