// A provider-like M3U8 channel list for the address list benchmarks: #EXTINF lines with the usual attributes
// (some names Chinese, group titles with commas), option lines before a part of the addresses, and a share of
// addresses that repeat earlier ones. Rich: every attribute with long values (about 215 bytes an entry);
// lean: shorter values, as in the 195,000-entry, 22 MB lists that are seen in use (about 115 bytes an entry).
// optionEach: an option line before every address (rich lists only).
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace mivuno::bench {

inline std::string makeProviderM3u8(int entries, double repeatedShare, bool rich, std::uint32_t seed = 7,
                                    bool optionEach = false) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const char* groups[] = {"News", "Sports, Live", "Movies", "Kids", "\xE5\x8D\xAB\xE8\xA7\x86", "Music"};
    const char* cjk[] = {"\xE6\xB9\x96\xE5\x8D\x97", "\xE4\xB8\x9C\xE6\x96\xB9", "\xE6\xB5\x99\xE6\xB1\x9F",
                         "\xE6\xB1\x9F\xE8\x8B\x8F", "\xE6\x96\xB0\xE9\x97\xBB"};
    std::vector<std::string> addresses;
    addresses.reserve(static_cast<std::size_t>(entries));
    std::string out = "#EXTM3U x-tvg-url=\"http://epg.example.net/guide.xml.gz\"\r\n";
    out.reserve(static_cast<std::size_t>(entries) * 190);
    for (int i = 0; i < entries; ++i) {
        std::string id = std::to_string(i);
        std::string name = (i % 10 == 3) ? std::string(cjk[i % 5]) + "\xE5\x8D\xAB\xE8\xA7\x86 " + id
                                         : "Channel " + id + (i % 3 == 0 ? " HD" : "");
        if (rich) {
            out += "#EXTINF:-1 tvg-id=\"ch" + id + ".example\" tvg-name=\"" + name +
                   "\" tvg-logo=\"http://logo.example.net/" + id + ".png\" group-title=\"" + groups[i % 6] +
                   "\"," + name + "\r\n";
            if (optionEach || i % 5 == 0)
                out += "#EXTVLCOPT:http-user-agent=Mozilla/5.0 (compatible; Player)\r\n";
            if (i % 17 == 0) out += "#KODIPROP:inputstream.adaptive.manifest_type=hls\r\n";
        } else {
            out += "#EXTINF:-1 tvg-id=\"" + id + "\" group-title=\"" + groups[i % 6] + "\"," + name + "\r\n";
            if (i % 20 == 0) out += "#EXTVLCOPT:http-user-agent=VLC/3.0\r\n";
        }
        std::string address;
        if (!addresses.empty() && unit(rng) < repeatedShare) {
            address = addresses[rng() % addresses.size()];
        } else {
            address =
                "http://iptv.example.net:8080/live/user" + std::to_string(rng() % 1000) + "/" + id + ".m3u8";
        }
        out += address + "\r\n";
        addresses.push_back(std::move(address));
    }
    return out;
}

}  // namespace mivuno::bench
