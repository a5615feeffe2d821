#include "cast/soap_reply.h"

#include "cast/xml_text.h"
#include "platform/text.h"

#include <optional>

namespace mivuno::cast {
namespace {

// Envelope, Body, the response or fault, its argument, and what a fault's detail nests: real replies stay far
// below this; deeper nesting is refused so that a hostile reply cannot grow the stack of open elements.
constexpr std::size_t kDepthLimit = 32;

struct Frame {
    std::string_view localName;
    std::size_t contentBegin = 0;
    bool hasChildren = false;
};

std::string_view localName(std::string_view qualified) {
    const std::size_t colon = qualified.rfind(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The text value of an element's content: references read outside CDATA sections, CDATA kept literally.
std::string textValue(std::string_view raw) {
    constexpr std::string_view kOpen = "<![CDATA[";
    std::string out;
    while (!raw.empty()) {
        const std::size_t open = raw.find(kOpen);
        out += unescapeXmlText(raw.substr(0, open));
        if (open == std::string_view::npos) break;
        raw.remove_prefix(open + kOpen.size());
        const std::size_t close = raw.find("]]>");
        out.append(raw.substr(0, close));
        if (close == std::string_view::npos) break;
        raw.remove_prefix(close + 3);
    }
    return out;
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

class ReplyReader {
  public:
    ReplyReader(std::string_view body, std::string_view action) : body_(body), action_(action) {}

    SoapReply read() {
        if (!walk() || !decided_ || !closed_) return {};
        reply_.kind = kind_;
        if (kind_ == SoapReplyKind::fault) {
            reply_.fault.code = errorCode_ ? parseCode(*errorCode_) : 0;
            reply_.fault.description = errorDescription_ ? textValue(*errorDescription_)
                                       : faultString_    ? textValue(*faultString_)
                                                         : "";
            reply_.arguments.clear();
        }
        return std::move(reply_);
    }

  private:
    // Steps through the markup; false on anything that is not well nested.
    bool walk() {
        std::size_t at = 0;
        while (at < body_.size()) {
            const std::size_t open = body_.find('<', at);
            if (open == std::string_view::npos) break;
            std::string_view rest = body_.substr(open);
            if (rest.starts_with("<?")) {
                const std::size_t end = body_.find("?>", open);
                if (end == std::string_view::npos) return false;
                at = end + 2;
            } else if (rest.starts_with("<!--")) {
                const std::size_t end = body_.find("-->", open);
                if (end == std::string_view::npos) return false;
                at = end + 3;
            } else if (rest.starts_with("<![CDATA[")) {
                const std::size_t end = body_.find("]]>", open);
                if (end == std::string_view::npos || stack_.empty()) return false;
                at = end + 3;
            } else if (rest.starts_with("<!")) {
                return false;  // DOCTYPE and the like have no place in a SOAP message
            } else if (rest.starts_with("</")) {
                const std::size_t end = body_.find('>', open);
                if (end == std::string_view::npos) return false;
                const std::string_view name = platform::trimWhiteSpace(body_.substr(open + 2, end - open - 2));
                if (stack_.empty() || localName(name) != stack_.back().localName) return false;
                if (!close(open)) return true;
                at = end + 1;
            } else {
                const std::optional<std::size_t> end = startTag(open);
                if (!end) return false;
                if (done_) return true;
                at = *end;
            }
        }
        return stack_.empty();
    }

    // Reads the start tag at open; the position after it, or nullopt when it is cut short or too deep.
    std::optional<std::size_t> startTag(std::size_t open) {
        std::size_t at = open + 1;
        while (at < body_.size() && !isBlank(body_[at]) && body_[at] != '/' && body_[at] != '>' &&
               body_[at] != '<')
            ++at;
        const std::string_view name = body_.substr(open + 1, at - open - 1);
        // "a:" has no local name: no element name of XML, and no argument name to report.
        if (localName(name).empty()) return std::nullopt;
        char quote = 0;
        for (; at < body_.size(); ++at) {
            const char c = body_[at];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (at == body_.size()) return std::nullopt;
        const bool selfClosing = body_[at - 1] == '/' && !quote;
        if (stack_.size() == kDepthLimit) return std::nullopt;
        if (!stack_.empty()) stack_.back().hasChildren = true;
        stack_.push_back({localName(name), at + 1, false});
        opened();
        if (selfClosing && !close(at + 1)) done_ = true;
        return at + 1;
    }

    // An element has just been opened (it is the top of the stack).
    void opened() {
        const std::size_t depth = stack_.size();
        const std::string_view name = stack_.back().localName;
        if (depth == 1 && name != "Envelope") failed_ = true;
        if (depth == 3 && stack_[1].localName == "Body" && !decided_ && !failed_) {
            decided_ = true;
            if (name == "Fault") {
                kind_ = SoapReplyKind::fault;
            } else if (action_.empty() ? name.ends_with("Response") && name.size() > 8
                                       : name.size() == action_.size() + 8 && name.starts_with(action_) &&
                                             name.ends_with("Response")) {
                kind_ = SoapReplyKind::response;
            } else {
                failed_ = true;
            }
        }
    }

    // The top element ends where its end tag begins (contentEnd). False once nothing more needs reading.
    bool close(std::size_t contentEnd) {
        const Frame frame = stack_.back();
        stack_.pop_back();
        const std::size_t depth = stack_.size() + 1;
        const std::string_view content =
            contentEnd > frame.contentBegin
                ? body_.substr(frame.contentBegin, contentEnd - frame.contentBegin)
                : std::string_view();
        if (failed_) return false;
        if (decided_ && depth == 3 && stack_.size() == 2 && stack_[1].localName == "Body") {
            closed_ = true;
            return false;  // the reply is read; what follows is not needed
        }
        if (!decided_ || stack_.size() < 3) return true;
        if (kind_ == SoapReplyKind::response && depth == 4) {
            reply_.arguments.push_back({std::string(frame.localName),
                                        frame.hasChildren ? std::string(content) : textValue(content)});
        } else if (kind_ == SoapReplyKind::fault) {
            if (frame.localName == "errorCode" && !errorCode_) errorCode_ = content;
            if (frame.localName == "errorDescription" && !errorDescription_) errorDescription_ = content;
            if (frame.localName == "faultstring" && !faultString_) faultString_ = content;
        }
        return true;
    }

    std::string_view body_;
    std::string_view action_;
    std::vector<Frame> stack_;
    SoapReply reply_;
    SoapReplyKind kind_ = SoapReplyKind::bad;
    bool decided_ = false;  // the Body's first element has been seen
    bool closed_ = false;   // ... and its end tag
    bool failed_ = false;
    bool done_ = false;
    std::optional<std::string_view> errorCode_;
    std::optional<std::string_view> errorDescription_;
    std::optional<std::string_view> faultString_;
};

}  // namespace

const std::string* SoapReply::argument(std::string_view name) const {
    for (const SoapArgument& a : arguments)
        if (a.name == name) return &a.value;
    return nullptr;
}

SoapReply parseSoapReply(std::string_view body, std::string_view action) {
    return ReplyReader(body, action).read();
}

std::string faultText(const SoapFault& fault) {
    if (fault.code == 0) return fault.description.empty() ? "SOAP fault" : fault.description;
    std::string text = std::to_string(fault.code);
    if (!fault.description.empty()) text.append(" ").append(fault.description);
    return text;
}

}  // namespace mivuno::cast
