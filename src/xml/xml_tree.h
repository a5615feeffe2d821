// The reading of XML a device sends (device descriptions, SOAP replies) into a tree, with pugixml, under
// limits: a bounded input is read whole into a DOM and walked by element names, with no callbacks and no
// XPath. Names are matched by their local part, so "s:Body", "SOAP-ENV:Body" and "Body" read alike.
#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mivuno::xml {

struct XmlLimits {
    std::size_t bytes = 64 * 1024;  // a longer input is not read
    std::size_t depth = 64;         // elements open at once, the outermost counted as 1
    bool readReferences = true;  // entity and character references read in text; false keeps them as written
    bool allowDoctype = false;   // false: a DOCTYPE makes the input unreadable; true: it is passed over
};

// Reads xml into doc. False (doc then empty) when the input is longer than limits.bytes, is not well-formed
// (an element not closed, end tags that do not match, no element at all), has an element name without a
// local part ("a:"), nests elements deeper than limits.depth or holds a DOCTYPE it does not allow.
// Entities a DOCTYPE declares are never expanded. Text after the outermost element is passed over.
bool readXml(pugi::xml_document& doc, std::string_view xml, const XmlLimits& limits);

// The name after the last ':' of the element's name.
std::string_view localName(const pugi::xml_node& element);

// The first child element of parent with that local name; an empty node when there is none.
pugi::xml_node childElement(const pugi::xml_node& parent, std::string_view local);

// The first element below parent (any depth, in document order) with that local name; empty when none.
pugi::xml_node descendantElement(const pugi::xml_node& parent, std::string_view local);

// The elements below parent with that local name, in document order; those inside such an element are not
// among them.
std::vector<pugi::xml_node> elementsNamed(const pugi::xml_node& parent, std::string_view local);

// The element's text: its text and CDATA children joined, without what child elements hold.
std::string xmlText(const pugi::xml_node& element);

// True when the element has a child element.
bool hasChildElement(const pugi::xml_node& element);

}  // namespace mivuno::xml
