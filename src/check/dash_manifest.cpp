#include "check/dash_manifest.h"

#include "check/uri_resolve.h"
#include "xml/xml_tree.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

namespace mivuno::check {

namespace {

long long saturatingAdd(long long a, long long b) {
    long long out;
    if (__builtin_add_overflow(a, b, &out)) return b > 0 ? LLONG_MAX : LLONG_MIN;
    return out;
}

long long saturatingMul(long long a, long long b) {
    long long out;
    if (__builtin_mul_overflow(a, b, &out)) return (a > 0) == (b > 0) ? LLONG_MAX : LLONG_MIN;
    return out;
}

using Attributes = std::map<std::string, std::string>;

// A manifest longer than this is not read; the check fetches fewer bytes of a document anyway.
constexpr xml::XmlLimits kManifestLimits{std::size_t{4} << 20, 64, true, false};

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

Attributes attributesOf(const pugi::xml_node& element) {
    Attributes out;
    for (const pugi::xml_attribute& a : element.attributes()) out[a.name()] = a.value();
    return out;
}

std::string attr(const Attributes& a, const char* name) {
    auto it = a.find(name);
    return it == a.end() ? std::string() : it->second;
}

// SegmentTemplate or SegmentList settings of one level, inherited downwards where the lower level is silent.
struct Segments {
    Attributes templ;                      // SegmentTemplate's attributes
    std::string firstTime;                 // SegmentTimeline's first S@t
    long long lastTime = 0, nextTime = 0;  // its last segment's time, and the time after it
    long long timelineCount = 0;           // segments it names
    std::string listInit, listFirst;       // SegmentList: Initialization@sourceURL, first SegmentURL@media
    bool hasList = false;
};

// $Identifier$ and $Identifier%0Nd$ replaced; $$ is a dollar sign.
std::string expand(const std::string& pattern, const Attributes& values) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern[i] != '$') {
            out += pattern[i++];
            continue;
        }
        std::size_t end = pattern.find('$', i + 1);
        if (end == std::string::npos) {
            out += pattern.substr(i);
            break;
        }
        std::string id = pattern.substr(i + 1, end - i - 1);
        i = end + 1;
        if (id.empty()) {
            out += '$';
            continue;
        }
        std::string format;
        if (std::size_t pct = id.find('%'); pct != std::string::npos) {
            format = id.substr(pct + 1);
            id.resize(pct);
        }
        auto it = values.find(id);
        std::string value = it == values.end() ? std::string() : it->second;
        unsigned width = 0;
        if (format.size() >= 3 && format[0] == '0' && format.back() == 'd') {
            std::from_chars(format.data() + 1, format.data() + format.size() - 1, width);
            width = std::min(width, 32u);
        }
        if (value.size() < width) value.insert(0, width - value.size(), '0');
        out += value;
    }
    return out;
}

long long number(const std::string& text, long long otherwise) {
    long long value = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && p == text.data() + text.size() ? value : otherwise;
}

// Seconds since 1970 (UTC) of an xs:dateTime ("2024-05-01T08:00:00Z", fractions and a +hh:mm offset
// allowed; no zone is UTC); a negative value when it is no such time.
double secondsSince1970(std::string_view t) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double sec = 0;
    char zone[8] = {};
    std::string text(t.substr(0, 40));
    const int n = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%lf%7s", &y, &mo, &d, &h, &mi, &sec, zone);
    if (n < 6 || mo < 1 || mo > 12 || d < 1 || d > 31) return -1;
    // Days from the civil date (proleptic Gregorian).
    const int yy = y - (mo <= 2 ? 1 : 0);
    const int era = (yy >= 0 ? yy : yy - 399) / 400;
    const int yoe = yy - era * 400;
    const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long long days = static_cast<long long>(era) * 146097 + doe - 719468;
    double seconds = static_cast<double>(days) * 86400 + h * 3600 + mi * 60 + sec;
    int oh = 0, om = 0;
    if ((zone[0] == '+' || zone[0] == '-') && std::sscanf(zone + 1, "%2d:%2d", &oh, &om) == 2)
        seconds -= (zone[0] == '+' ? 1 : -1) * (oh * 3600 + om * 60);
    return seconds;
}

// The settings that hold inside one Period, AdaptationSet or Representation: its base address and its
// segments.
struct Level {
    std::string base;
    Segments segments;
};

// The walk of a manifest's elements in document order up to the first representation that names a segment.
class Walk {
  public:
    Walk(const pugi::xml_node& mpd, const std::string& manifestUrl, double now)
        : root_(attributesOf(mpd)), manifestUrl_(manifestUrl), now_(now) {
        Level top{manifestUrl, {}};
        visit(mpd, top);
    }

    DashFirst result;

  private:
    void visit(const pugi::xml_node& parent, Level& here) {
        for (pugi::xml_node e = parent.first_child(); e && !result.found; e = e.next_sibling()) {
            if (e.type() != pugi::node_element) continue;
            const std::string_view name = xml::localName(e);
            if (name == "BaseURL") {
                const std::string text(trim(xml::xmlText(e)));
                if (!text.empty()) here.base = resolveUri(here.base, text);
            } else if (name == "SegmentTemplate") {
                for (const auto& [k, v] : attributesOf(e)) here.segments.templ[k] = v;
                visit(e, here);
            } else if (name == "SegmentTimeline") {
                for (const pugi::xml_node& s : xml::elementsNamed(e, "S")) timelineSegment(s, here.segments);
            } else if (name == "SegmentList") {
                here.segments.hasList = true;
                here.segments.listFirst.clear();
                visit(e, here);
            } else if (name == "Initialization") {
                here.segments.listInit = e.attribute("sourceURL").value();
            } else if (name == "SegmentURL") {
                if (here.segments.listFirst.empty()) here.segments.listFirst = e.attribute("media").value();
            } else if (name == "Period" || name == "AdaptationSet" ||
                       (name == "Representation" && !inRepresentation_)) {
                Level inner = here;
                if (name != "Representation") {
                    visit(e, inner);
                    continue;
                }
                inRepresentation_ = true;
                representation_ = attributesOf(e);
                adaptationSet_ = attributesOf(e.parent());
                visit(e, inner);
                finishRepresentation(inner);
                inRepresentation_ = false;
            } else {
                visit(e, here);
            }
        }
    }

    static void timelineSegment(const pugi::xml_node& s, Segments& seg) {
        if (seg.firstTime.empty()) seg.firstTime = s.attribute("t").value();
        if (seg.firstTime.empty()) seg.firstTime = "0";
        const long long t = number(s.attribute("t").value(), seg.nextTime);
        const long long d = std::max(0LL, number(s.attribute("d").value(), 0));
        // r = -1 (repeat to the end of the period) is taken as no repeat: the next S or the end says.
        const long long r = std::clamp(number(s.attribute("r").value(), 0), 0LL, 1000000LL);
        // A manifest's numbers are outside input: every sum and product saturates instead of overflowing.
        seg.lastTime = saturatingAdd(t, saturatingMul(r, d));
        seg.nextTime = saturatingAdd(seg.lastTime, d);
        seg.timelineCount = saturatingAdd(seg.timelineCount, r + 1);
    }

    void finishRepresentation(const Level& level) {
        const Segments& s = level.segments;
        Attributes values{{"RepresentationID", attr(representation_, "id")},
                          {"Bandwidth", attr(representation_, "bandwidth")}};
        if (!s.templ.empty() && !attr(s.templ, "media").empty()) {
            const long long start = number(attr(s.templ, "startNumber"), 1);
            values["Number"] = std::to_string(start);
            values["Time"] = s.firstTime.empty() ? "0" : s.firstTime;
            std::string init = attr(s.templ, "initialization");
            if (!init.empty()) result.initUrl = resolveUri(level.base, expand(init, values));
            const std::string media = attr(s.templ, "media");
            result.mediaUrl = resolveUri(level.base, expand(media, values));
            const double available = secondsSince1970(attr(root_, "availabilityStartTime"));
            const double duration = static_cast<double>(number(attr(s.templ, "duration"), 0)) /
                                    static_cast<double>(std::max(1LL, number(attr(s.templ, "timescale"), 1)));
            std::string other;
            if (s.timelineCount > 1) {
                values["Number"] = std::to_string(saturatingAdd(start, s.timelineCount - 1));
                values["Time"] = std::to_string(s.lastTime);
                other = resolveUri(level.base, expand(media, values));
            } else if (s.timelineCount == 0 && attr(root_, "type") == "dynamic" && available >= 0 &&
                       duration > 0 && now_ > available) {
                const double behind = (now_ - available) / duration;
                const long long edge =
                    behind < 9e18 ? saturatingAdd(start, static_cast<long long>(behind) - 2) : start;
                if (edge > start) {
                    values["Number"] = std::to_string(edge);
                    other = result.mediaUrl;
                    result.mediaUrl = resolveUri(level.base, expand(media, values));
                }
            }
            if (!other.empty() && other != result.mediaUrl) result.alternateUrl = other;
        } else if (s.hasList && !s.listFirst.empty()) {
            if (!s.listInit.empty()) result.initUrl = resolveUri(level.base, s.listInit);
            result.mediaUrl = resolveUri(level.base, s.listFirst);
        } else if (level.base != manifestUrl_) {
            result.mediaUrl = level.base;  // a BaseURL alone: the whole file is the segment
        }
        // An address that does not resolve is no segment: the alternate stands in for it, and a
        // representation with neither leaves nothing behind for the next one.
        if (result.mediaUrl.empty()) result.mediaUrl = std::exchange(result.alternateUrl, std::string());
        if (result.mediaUrl.empty()) result = DashFirst{};
        result.found = !result.mediaUrl.empty();
        if (result.found) describeStream();
    }

    // What the representation (else its adaptation set) says of its stream.
    void describeStream() {
        const auto said = [&](const char* name) {
            std::string value = attr(representation_, name);
            return value.empty() ? attr(adaptationSet_, name) : value;
        };
        result.bandwidth = std::max(0LL, number(said("bandwidth"), 0));
        const long long w = number(said("width"), 0), h = number(said("height"), 0);
        // A picture past 65535 pixels a side is no size a manifest means.
        if (w > 0 && h > 0 && w <= 65535 && h <= 65535) {
            result.width = static_cast<int>(w);
            result.height = static_cast<int>(h);
        }
        result.codecs = said("codecs");
    }

    const Attributes root_;  // the MPD element's attributes
    const std::string& manifestUrl_;
    const double now_;
    Attributes representation_;  // the first Representation's attributes
    Attributes adaptationSet_;   // those of the AdaptationSet it is in
    bool inRepresentation_ = false;
};

// The manifest's MPD element; an empty node when text is no readable XML with that root.
pugi::xml_node readManifest(pugi::xml_document& doc, std::string_view text) {
    if (!xml::readXml(doc, text, kManifestLimits)) return {};
    const pugi::xml_node root = doc.document_element();
    return xml::localName(root) == "MPD" ? root : pugi::xml_node();
}

}  // namespace

bool isDashManifest(std::string_view text) {
    pugi::xml_document doc;
    return static_cast<bool>(readManifest(doc, text));
}

DashFirst firstDashSegment(std::string_view mpd, const std::string& manifestUrl, double now) {
    pugi::xml_document doc;
    const pugi::xml_node root = readManifest(doc, mpd);
    if (!root) return {};
    return Walk(root, manifestUrl, now).result;
}

}  // namespace mivuno::check
