#include "addrlist/builtin_channels.h"

#include "platform/text.h"

namespace mivuno::addrlist {

namespace {

struct BuiltinChannel {
    const char* name;     // UTF-8
    const char* address;  // ASCII
};

// Configuration data: HLS playlists on hosts of the documentation ranges, in the forms the list has always
// shown (a host name or a bracketed IPv6 literal, with or without a port).
constexpr BuiltinChannel kBuiltinChannels[] = {
    {"CCTV1", "http://iptv.example.net:8080/live/cctv1/index.m3u8"},
    {"CCTV2", "http://[2001:db8::10]/live/cctv2/index.m3u8"},
    {"CCTV3", "http://iptv.example.net/live/cctv3/index.m3u8"},
    {"CCTV4", "http://[2001:db8::10]:8080/live/cctv4/index.m3u8"},
    {"湖南卫视", "http://iptv.example.net/live/hunan/index.m3u8"},
    {"东方卫视", "http://[2001:db8::20]/live/dongfang/index.m3u8"},
    {"浙江卫视", "http://iptv.example.net/live/zhejiang/index.m3u8"},
    {"江苏卫视", "http://[2001:db8::20]/live/jiangsu/index.m3u8"},
};

}  // namespace

std::vector<Channel> builtinChannels() {
    std::vector<Channel> rows;
    for (const BuiltinChannel& c : kBuiltinChannels)
        rows.emplace_back(platform::utf8ToAnsi(c.name), c.address);
    return rows;
}

}  // namespace mivuno::addrlist
