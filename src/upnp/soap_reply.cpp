#include "upnp/soap_reply.h"

#include "http/reply_reader.h"
#include "platform/text.h"
#include "xml/xml_tree.h"

#include <sstream>

namespace mivuno::upnp {

using xml::childElement;
using xml::descendantElement;
using xml::localName;
using xml::xmlText;
namespace {

// A reply is read no further than the body the HTTP reader keeps. Envelope, Body, the response or fault, its
// argument, and what a fault's detail nests: real replies stay far below the depth limit; deeper nesting is
// refused. A DOCTYPE has no place in a SOAP message.
xml::XmlLimits replyLimits() {
    xml::XmlLimits limits;
    limits.bytes = http::ReplyLimits{}.body;
    limits.depth = 32;
    limits.readReferences = true;
    limits.allowDoctype = false;
    return limits;
}

int parseCode(std::string_view text) {
    text = platform::trimWhiteSpace(text);
    // Nine digits stay within an int.
    if (text.empty() || text.size() > 9) return 0;
    int code = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        code = code * 10 + (c - '0');
    }
    return code;
}

bool isResponseName(std::string_view name, std::string_view action) {
    constexpr std::string_view kSuffix = "Response";
    if (!name.ends_with(kSuffix) || name.size() == kSuffix.size()) return false;
    return action.empty() || name.substr(0, name.size() - kSuffix.size()) == action;
}

// The element's content written back as XML: its child nodes as they read, markup and all.
std::string markupOf(const pugi::xml_node& element) {
    std::ostringstream out;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
        child.print(out, "", pugi::format_raw);
    return std::move(out).str();
}

SoapFault faultOf(const pugi::xml_node& fault) {
    SoapFault out;
    if (const pugi::xml_node code = descendantElement(fault, "errorCode"))
        out.code = parseCode(xmlText(code));
    if (const pugi::xml_node description = descendantElement(fault, "errorDescription"))
        out.description = xmlText(description);
    else if (const pugi::xml_node faultString = descendantElement(fault, "faultstring"))
        out.description = xmlText(faultString);
    return out;
}

}  // namespace

const std::string* SoapReply::argument(std::string_view name) const {
    for (const SoapArgument& a : arguments)
        if (a.name == name) return &a.value;
    return nullptr;
}

SoapReply parseSoapReply(std::string_view body, std::string_view action) {
    pugi::xml_document doc;
    if (!xml::readXml(doc, body, replyLimits())) return {};
    const pugi::xml_node envelope = doc.document_element();
    if (localName(envelope) != "Envelope") return {};
    const pugi::xml_node soapBody = childElement(envelope, "Body");
    pugi::xml_node first = soapBody.first_child();
    while (first && first.type() != pugi::node_element) first = first.next_sibling();
    if (!first) return {};
    SoapReply reply;
    if (localName(first) == "Fault") {
        reply.kind = SoapReplyKind::fault;
        reply.fault = faultOf(first);
    } else if (isResponseName(localName(first), action)) {
        reply.kind = SoapReplyKind::response;
        for (pugi::xml_node arg = first.first_child(); arg; arg = arg.next_sibling()) {
            if (arg.type() != pugi::node_element) continue;
            reply.arguments.push_back(
                {std::string(localName(arg)), xml::hasChildElement(arg) ? markupOf(arg) : xmlText(arg)});
        }
    }
    return reply;
}

std::string faultText(const SoapFault& fault) {
    if (fault.code == 0) return fault.description.empty() ? "SOAP fault" : fault.description;
    std::string text = std::to_string(fault.code);
    if (!fault.description.empty()) text.append(" ").append(fault.description);
    return text;
}

}  // namespace mivuno::upnp
