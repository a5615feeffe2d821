/*
 * Turns the backend's values into JSON answers and reads the push and control bodies back into
 * checked structs. Outgoing text passes through dump, which tolerates bad UTF-8; incoming text
 * passes through parseObject and the typed field readers, where any failure becomes nullopt
 * instead of an exception. channelsJson filters by group and ChannelMatcher in a single walk that
 * also counts and pages. The parsers check form and ranges only: whether the device, channel or
 * file exists is left to the caller.
 */
#include "remote/api_json.h"

#include "addrlist/ascii_runs.h"
#include "addrlist/pinyin_initials.h"
#include "http/header_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

namespace mivuno::remote {
namespace {

using nlohmann::json;

// Backend texts are meant to be UTF-8; a stray byte becomes U+FFFD instead of an exception.
std::string dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<json> parseObject(std::string_view body) {
    // The last argument turns exceptions off, so malformed text yields a discarded value, which
    // the next line refuses together with arrays and bare values.
    json value = json::parse(body.begin(), body.end(), nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

// A missing field and one of another type both give nullopt, so callers cannot tell the two apart.
std::optional<std::string> stringField(const json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<std::int64_t> integerField(const json& object, const char* name) {
    const auto found = object.find(name);
    // Accepts 5 but not 5.0, which the parser stores as a float. An integer from 2^63 to 2^64-1 is
    // stored unsigned and turns negative in the conversion below, so callers must keep their lower
    // bounds.
    if (found == object.end() || !found->is_number_integer()) return std::nullopt;
    return found->get<std::int64_t>();
}

// The size must match the rows: a spare entry would hold a null name, which parseControlBody would
// compare with a string.
constexpr std::array<std::pair<const char*, Control::Kind>, 8> kCommands{{
    {"play", Control::Kind::play},
    {"pause", Control::Kind::pause},
    {"stop", Control::Kind::stop},
    {"seek", Control::Kind::seek},
    {"volume", Control::Kind::volume},
    {"mute", Control::Kind::mute},
    {"next", Control::Kind::next},
    {"previous", Control::Kind::previous},
}};

}  // namespace

const char* verdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::ok:
            return "ok";
        case Verdict::dead:
            return "dead";
        case Verdict::skipped:
            return "skipped";
        // Leaves the switch for the shared return below, which also covers a value outside the
        // enum, so the result is never null.
        case Verdict::unchecked:
            break;
    }
    return "unchecked";
}

const char* wayName(Way way) {
    switch (way) {
        case Way::direct:
            return "direct";
        case Way::relay:
            return "relay";
        case Way::transcode:
            return "transcode";
        case Way::none:
            break;
    }
    return "none";
}

std::string devicesJson(const std::vector<DeviceInfo>& devices) {
    // Starts as an explicit array so that no devices gives [] and not null.
    json list = json::array();
    for (const DeviceInfo& d : devices) list.push_back({{"id", d.id}, {"name", d.name}, {"kind", d.kind}});
    return dump({{"devices", std::move(list)}});
}

// Both tests use the same trimmed text, so " 12 " can select channel 12 as well as a channel whose
// name contains 12.
ChannelMatcher::ChannelMatcher(std::string_view text)
    : name_(http::trimBlanks(text)), number_(http::parseDecimal(http::trimBlanks(text))) {}

bool ChannelMatcher::matches(const ChannelInfo& channel) const {
    // The test for a positive number comes before the cast, since a negative int would become a
    // huge unsigned value.
    if (number_ && channel.number > 0 && *number_ == static_cast<std::uint64_t>(channel.number)) return true;
    return name_.matches(channel.name);
}

std::string channelsJson(const std::vector<ChannelInfo>& channels, const ChannelQuery& query) {
    // Names and groups stay in the ANSI code page while the list is walked; only what is answered is
    // converted.
    const ChannelMatcher matcher(query.text);
    // Converted once so that the comparison in the loop is between bytes of the same encoding.
    const std::string group = addrlist::listUtf8ToAnsi(query.group);
    std::vector<std::string_view> groups;
    // Holds views into the strings of channels, which must stay unchanged until the groups are
    // written out; the separate vector keeps the order of first appearance that a hash set loses.
    std::unordered_set<std::string_view> seen;
    json list = json::array();
    const std::size_t limit = std::min(query.limit, kMaxChannelsPerAnswer);
    std::size_t matched = 0;
    for (const ChannelInfo& c : channels) {
        // Runs before the filters, so the answer names every non-empty group even when the query
        // selects one group or nothing.
        if (!c.group.empty() && seen.insert(c.group).second) groups.push_back(c.group);
        if (!group.empty() && c.group != group) continue;
        if (!matcher.matches(c)) continue;
        // matched counts selected channels before this one. With offset 200 and limit 100, matches
        // 0 to 199 are only counted, 200 to 299 are listed and later ones are counted again, so
        // the walk must not stop once the list is full.
        if (matched >= query.offset && list.size() < limit) {
            list.push_back({{"number", c.number},
                            {"name", addrlist::listAnsiToUtf8(c.name)},
                            {"group", addrlist::listAnsiToUtf8(c.group)},
                            {"sources", c.sources},
                            {"verdict", verdictName(c.verdict)}});
        }
        ++matched;
    }
    json groupList = json::array();
    for (std::string_view g : groups) groupList.push_back(addrlist::listAnsiToUtf8(g));
    return dump({{"groups", std::move(groupList)}, {"matched", matched}, {"channels", std::move(list)}});
}

std::string filesJson(const std::vector<std::string>& files) {
    json list = json::array();
    for (const std::string& f : files) list.push_back({{"name", f}});
    return dump({{"files", std::move(list)}});
}

std::string stateJson(const PlaybackState& s) {
    // Unknown position, duration and volume go out as -1, not null or left out, so the reader of
    // the answer has to test for it.
    return dump({{"device", s.device},
                 {"deviceName", s.deviceName},
                 {"state", s.state},
                 {"title", s.title},
                 {"channel", s.channel},
                 {"positionMs", s.positionMs},
                 {"durationMs", s.durationMs},
                 {"volume", s.volume},
                 {"muted", s.muted},
                 {"way", wayName(s.way)},
                 {"source", s.source},
                 {"confirmed", s.confirmed}});
}

std::string outcomeJson(const Outcome& outcome) {
    return dump({{"accepted", outcome.accepted}, {"message", outcome.message}});
}

std::string errorJson(std::string_view text) {
    return dump({{"error", std::string(text)}});
}

std::optional<PushBody> parsePushBody(std::string_view body) {
    const std::optional<json> object = parseObject(body);
    if (!object) return std::nullopt;
    PushBody out;
    const std::optional<std::string> device = stringField(*object, "device");
    if (!device || device->empty()) return std::nullopt;
    out.device = *device;
    const std::optional<std::int64_t> channel = integerField(*object, "channel");
    const std::optional<std::string> file = stringField(*object, "file");
    if (channel.has_value() == file.has_value()) return std::nullopt;  // exactly one of the two
    if (channel) {
        // Checked while still 64 bits wide, so the cast to int below cannot change the value:
        // 10,000,000 passes, 0 and 10,000,001 do not.
        if (*channel <= 0 || *channel > 10'000'000) return std::nullopt;
        out.target.kind = PushTarget::Kind::channel;
        out.target.channel = static_cast<int>(*channel);
    } else {
        out.target.kind = PushTarget::Kind::file;
        out.target.file = *file;
    }
    return out;
}

std::optional<ControlBody> parseControlBody(std::string_view body) {
    const std::optional<json> object = parseObject(body);
    if (!object) return std::nullopt;
    ControlBody out;
    const std::optional<std::string> device = stringField(*object, "device");
    const std::optional<std::string> command = stringField(*object, "command");
    if (!device || device->empty() || !command) return std::nullopt;
    out.device = *device;
    // The match is exact and case-sensitive: "pause" is found, "Pause" refuses the whole body.
    const auto kind = std::find_if(kCommands.begin(), kCommands.end(),
                                   [&](const auto& entry) { return *command == entry.first; });
    if (kind == kCommands.end()) return std::nullopt;
    out.control.kind = kind->second;
    // positionMs is required for seek alone; sent with another command it is ignored and the field
    // keeps its default 0.
    if (out.control.kind == Control::Kind::seek) {
        const std::optional<std::int64_t> position = integerField(*object, "positionMs");
        if (!position || *position < 0) return std::nullopt;
        out.control.positionMs = *position;
    }
    if (out.control.kind == Control::Kind::volume || out.control.kind == Control::Kind::mute) {
        const std::optional<std::int64_t> value = integerField(*object, "value");
        // Volume takes 0 to 100 and mute 0 or 1, both as JSON integers: a mute value of true is a
        // boolean, which integerField refuses.
        const std::int64_t most = out.control.kind == Control::Kind::volume ? 100 : 1;
        if (!value || *value < 0 || *value > most) return std::nullopt;
        out.control.value = static_cast<int>(*value);
    }
    return out;
}

}  // namespace mivuno::remote
