#include "check/dash_manifest.h"

#include "check/uri_resolve.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <vector>

namespace mivuno::check {

namespace {

struct Element {
    std::string name;  // without a namespace prefix
    std::map<std::string, std::string> attributes;
    bool closing = false;      // </name>
    bool selfClosing = false;  // <name ... />
    std::string text;          // the text up to the next tag
};

std::string decodeEntities(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        static const struct {
            std::string_view entity;
            char c;
        } entities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        bool done = false;
        for (const auto& e : entities) {
            if (s.substr(i, e.entity.size()) == e.entity) {
                out += e.c;
                i += e.entity.size() - 1;
                done = true;
                break;
            }
        }
        if (!done) out += '&';
    }
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

std::string localName(std::string_view name) {
    std::size_t colon = name.find(':');
    return std::string(colon == std::string_view::npos ? name : name.substr(colon + 1));
}

// The elements of the document in order (comments, declarations and processing instructions skipped).
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool next(Element& e) {
        for (;;) {
            std::size_t open = text_.find('<', pos_);
            if (open == std::string_view::npos) return false;
            if (text_.substr(open, 4) == "<!--") {
                std::size_t end = text_.find("-->", open);
                if (end == std::string_view::npos) return false;
                pos_ = end + 3;
                continue;
            }
            std::size_t close = text_.find('>', open);
            if (close == std::string_view::npos) return false;
            pos_ = close + 1;
            std::string_view tag = text_.substr(open + 1, close - open - 1);
            if (tag.empty() || tag.front() == '?' || tag.front() == '!') continue;
            e = Element{};
            if (tag.front() == '/') {
                e.closing = true;
                tag.remove_prefix(1);
            }
            if (!tag.empty() && tag.back() == '/') {
                e.selfClosing = true;
                tag.remove_suffix(1);
            }
            std::size_t nameEnd = tag.find_first_of(" \t\r\n");
            e.name = localName(tag.substr(0, nameEnd));
            std::string_view rest =
                nameEnd == std::string_view::npos ? std::string_view() : tag.substr(nameEnd);
            readAttributes(rest, e);
            std::size_t textEnd = text_.find('<', pos_);
            e.text = decodeEntities(trim(text_.substr(
                pos_, textEnd == std::string_view::npos ? std::string_view::npos : textEnd - pos_)));
            return true;
        }
    }

  private:
    static void readAttributes(std::string_view s, Element& e) {
        std::size_t i = 0;
        while (i < s.size()) {
            std::size_t eq = s.find('=', i);
            if (eq == std::string_view::npos) return;
            std::string name = localName(trim(s.substr(i, eq - i)));
            std::size_t q = s.find_first_of("\"'", eq);
            if (q == std::string_view::npos) return;
            std::size_t qe = s.find(s[q], q + 1);
            if (qe == std::string_view::npos) return;
            e.attributes[name] = decodeEntities(s.substr(q + 1, qe - q - 1));
            i = qe + 1;
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

std::string attr(const std::map<std::string, std::string>& a, const char* name) {
    auto it = a.find(name);
    return it == a.end() ? std::string() : it->second;
}

// SegmentTemplate or SegmentList settings of one level, inherited downwards where the lower level is silent.
struct Segments {
    std::map<std::string, std::string> templ;  // SegmentTemplate's attributes
    std::string firstTime;                     // SegmentTimeline's first S@t
    long long lastTime = 0, nextTime = 0;      // its last segment's time, and the time after it
    long long timelineCount = 0;               // segments it names
    std::string listInit, listFirst;  // SegmentList: Initialization@sourceURL, first SegmentURL@media
    bool hasList = false;
};

// $Identifier$ and $Identifier%0Nd$ replaced; $$ is a dollar sign.
std::string expand(const std::string& pattern, const std::map<std::string, std::string>& values) {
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

}  // namespace

bool isDashManifest(std::string_view text) {
    Reader reader(text.substr(0, 4096));
    Element e;
    return reader.next(e) && !e.closing && e.name == "MPD";
}

DashFirst firstDashSegment(std::string_view mpd, const std::string& manifestUrl, double now) {
    DashFirst result;
    Reader reader(mpd);
    Element e;
    // One level per open element: its base address and the segment settings that hold inside it.
    struct Level {
        std::string name, base;
        Segments segments;
    };
    std::vector<Level> levels{{"", manifestUrl, {}}};
    std::map<std::string, std::string> representation;  // the first Representation's attributes
    bool inRepresentation = false, inTimeline = false;
    std::map<std::string, std::string> root;  // the MPD element's attributes
    auto finishRepresentation = [&]() {
        const Level& level = levels.back();
        const Segments& s = level.segments;
        std::map<std::string, std::string> values{{"RepresentationID", attr(representation, "id")},
                                                  {"Bandwidth", attr(representation, "bandwidth")}};
        if (!s.templ.empty() && !attr(s.templ, "media").empty()) {
            const long long start = number(attr(s.templ, "startNumber"), 1);
            values["Number"] = std::to_string(start);
            values["Time"] = s.firstTime.empty() ? "0" : s.firstTime;
            std::string init = attr(s.templ, "initialization");
            if (!init.empty()) result.initUrl = resolveUri(level.base, expand(init, values));
            const std::string media = attr(s.templ, "media");
            result.mediaUrl = resolveUri(level.base, expand(media, values));
            const double available = secondsSince1970(attr(root, "availabilityStartTime"));
            const double duration = static_cast<double>(number(attr(s.templ, "duration"), 0)) /
                                    static_cast<double>(std::max(1LL, number(attr(s.templ, "timescale"), 1)));
            std::string other;
            if (s.timelineCount > 1) {
                values["Number"] = std::to_string(start + s.timelineCount - 1);
                values["Time"] = std::to_string(s.lastTime);
                other = resolveUri(level.base, expand(media, values));
            } else if (s.timelineCount == 0 && attr(root, "type") == "dynamic" && available >= 0 &&
                       duration > 0 && now > available) {
                const long long edge = start + static_cast<long long>((now - available) / duration) - 2;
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
        } else if (level.base != manifestUrl) {
            result.mediaUrl = level.base;  // a BaseURL alone: the whole file is the segment
        }
        result.found = !result.mediaUrl.empty();
    };
    while (!result.found && reader.next(e)) {
        if (e.closing) {
            if (e.name == "SegmentTimeline") inTimeline = false;
            if (levels.size() > 1 && levels.back().name == e.name) {
                if (e.name == "Representation") {
                    finishRepresentation();
                    inRepresentation = false;
                }
                levels.pop_back();
            }
            continue;
        }
        Level& here = levels.back();
        if (e.name == "MPD") {
            root = e.attributes;
        } else if (e.name == "BaseURL") {
            if (!e.text.empty()) here.base = resolveUri(here.base, e.text);
        } else if (e.name == "SegmentTemplate") {
            for (const auto& [k, v] : e.attributes) here.segments.templ[k] = v;
        } else if (e.name == "SegmentTimeline") {
            inTimeline = !e.selfClosing;
        } else if (e.name == "S" && inTimeline) {
            Segments& seg = here.segments;
            if (seg.firstTime.empty()) seg.firstTime = attr(e.attributes, "t");
            if (seg.firstTime.empty()) seg.firstTime = "0";
            const long long t = number(attr(e.attributes, "t"), seg.nextTime);
            const long long d = std::max(0LL, number(attr(e.attributes, "d"), 0));
            // r = -1 (repeat to the end of the period) is taken as no repeat: the next S or the end says.
            const long long r = std::clamp(number(attr(e.attributes, "r"), 0), 0LL, 1000000LL);
            seg.lastTime = t + r * d;
            seg.nextTime = seg.lastTime + d;
            seg.timelineCount += r + 1;
        } else if (e.name == "SegmentList") {
            here.segments.hasList = true;
            here.segments.listFirst.clear();
        } else if (e.name == "Initialization" || e.name == "RepresentationIndex") {
            if (e.name == "Initialization") here.segments.listInit = attr(e.attributes, "sourceURL");
        } else if (e.name == "SegmentURL") {
            if (here.segments.listFirst.empty()) here.segments.listFirst = attr(e.attributes, "media");
        } else if (e.name == "Period" || e.name == "AdaptationSet" || e.name == "Representation") {
            if (e.name == "Representation") {
                if (inRepresentation) continue;
                inRepresentation = true;
                representation = e.attributes;
            }
            Level inner{e.name, here.base, here.segments};
            levels.push_back(std::move(inner));
            if (e.selfClosing) {
                if (e.name == "Representation") {
                    finishRepresentation();
                    inRepresentation = false;
                }
                levels.pop_back();
            }
        }
    }
    return result;
}

}  // namespace mivuno::check
