// The JSON of the remote page's API: the answers built from the backend's values and the bodies of the two
// writes read back, with the channel search in between. Pure functions; nothing here throws.
#pragma once

#include "remote/backend.h"

#include "addrlist/pinyin_initials.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivuno::remote {

// The most channels one answer lists; the page asks for more with offset.
inline constexpr std::size_t kMaxChannelsPerAnswer = 500;

struct ChannelQuery {
    std::string text;   // UTF-8; matched against the name and its pinyin initials, or a channel number
    std::string group;  // UTF-8; empty: every group
    std::size_t offset = 0;
    std::size_t limit = 200;  // capped at kMaxChannelsPerAnswer
};

std::string devicesJson(const std::vector<DeviceInfo>& devices);
// The groups of the whole list (in the order they first appear), the channels the query selects from offset
// on, and how many it selects in all.
std::string channelsJson(const std::vector<ChannelInfo>& channels, const ChannelQuery& query);
std::string filesJson(const std::vector<std::string>& files);
std::string stateJson(const PlaybackState& state);
std::string outcomeJson(const Outcome& outcome);
// {"error": text}
std::string errorJson(std::string_view text);

// Which channels a query's text selects: those whose name it matches (addrlist::NameQuery: a part of the
// name or of its pinyin initials) and, for a text of digits only, the channel of that number.
class ChannelMatcher {
  public:
    explicit ChannelMatcher(std::string_view text);
    bool matches(const ChannelInfo& channel) const;

  private:
    addrlist::NameQuery name_;
    std::optional<std::uint64_t> number_;
};

const char* verdictName(Verdict verdict);
const char* wayName(Way way);

// The body of POST /api/push: {"device": ID, "channel": N} or {"device": ID, "file": NAME}. file holds the
// name as sent (relative to the media folder), not yet resolved.
struct PushBody {
    std::string device;
    PushTarget target;
};
std::optional<PushBody> parsePushBody(std::string_view body);

// The body of POST /api/control: {"device": ID, "command": "pause", "positionMs": N, "value": N}.
struct ControlBody {
    std::string device;
    Control control;
};
std::optional<ControlBody> parseControlBody(std::string_view body);

}  // namespace mivuno::remote
