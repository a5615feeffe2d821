// The one table of media types: files by extension, addresses by their path's extension, and what the class
// of a type gives the DLNA headers, the DIDL-Lite class, the file dialog and the drop.
#include "server/media_types.h"

#include <gtest/gtest.h>

using namespace mivuno::server;

// The test creates none of these files, so the type has to come from the name alone. The last dot
// decides: x.mp4.part ends in .part and is other. A dot in a folder does not count, so
// dir.mp4/file has no extension. An unknown name still gets a type, application/octet-stream, not
// an empty answer.
TEST(MediaTypes, FilesByExtension) {
    struct Case {
        const char* path;
        const char* mime;
        MediaClass mediaClass;
    } cases[] = {
        {"a.mp4", "video/mp4", MediaClass::video},
        {"/home/u/Film.M4V", "video/mp4", MediaClass::video},
        {"x.mkv", "video/x-matroska", MediaClass::video},
        {"x.WebM", "video/webm", MediaClass::video},
        {"x.mov", "video/quicktime", MediaClass::video},
        {"x.avi", "video/x-msvideo", MediaClass::video},
        {"x.ts", "video/mp2t", MediaClass::video},
        {"x.m2ts", "video/mp2t", MediaClass::video},
        {"x.flv", "video/x-flv", MediaClass::video},
        {"x.mpg", "video/mpeg", MediaClass::video},
        {"x.MPEG", "video/mpeg", MediaClass::video},
        {"x.mp3", "audio/mpeg", MediaClass::audio},
        {"x.m4a", "audio/mp4", MediaClass::audio},
        {"x.flac", "audio/flac", MediaClass::audio},
        {"x.srt", "application/x-subrip", MediaClass::subtitle},
        {"x.vtt", "text/vtt", MediaClass::subtitle},
        {"x.jpg", "image/jpeg", MediaClass::image},
        {"x.JPEG", "image/jpeg", MediaClass::image},
        {"x.png", "image/png", MediaClass::image},
        {"x.m3u8", "application/octet-stream", MediaClass::other},  // a manifest is an address, not a file
        {"x.txt", "application/octet-stream", MediaClass::other},
        {"noextension", "application/octet-stream", MediaClass::other},
        {"dir.mp4/file", "application/octet-stream", MediaClass::other},
        {"x.mp4.part", "application/octet-stream", MediaClass::other},
        {"", "application/octet-stream", MediaClass::other},
        {"x.", "application/octet-stream", MediaClass::other},
    };
    // Mime and class go into one comparison, so a right mime with the wrong class fails too.
    for (const Case& c : cases) {
        EXPECT_EQ(mediaTypeOfFile(c.path), (MediaType{c.mime, c.mediaClass})) << c.path;
    }
}

// Subtitle and other share videoItem with video, so the item class alone does not tell them apart.
// The transfer mode singles out subtitle (Background), while other streams like a video.
TEST(MediaTypes, WhatTheClassGives) {
    struct Case {
        MediaClass mediaClass;
        const char* transferMode;
        const char* upnpClass;
    } cases[] = {
        {MediaClass::video, "Streaming", "object.item.videoItem"},
        {MediaClass::audio, "Streaming", "object.item.audioItem.musicTrack"},
        {MediaClass::image, "Interactive", "object.item.imageItem.photo"},
        {MediaClass::subtitle, "Background", "object.item.videoItem"},
        {MediaClass::other, "Streaming", "object.item.videoItem"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dlnaTransferMode(c.mediaClass), c.transferMode);
        EXPECT_EQ(upnpItemClass(c.mediaClass), c.upnpClass);
    }
    // The constant takes no MediaClass, so the features string cannot differ between, say, a video
    // and an image.
    EXPECT_EQ(kDlnaContentFeatures,
              "DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01700000000000000000000000000000");
}

// The pattern is compared as one string, so order and separators count. It holds the same 17
// extensions that FilesByExtension expects to be video, audio or image; adding one to the table
// means updating both tests.
TEST(MediaTypes, DialogAndDrop) {
    EXPECT_EQ(pushableFilePattern(),
              "*.mp4;*.m4v;*.mkv;*.webm;*.mov;*.avi;*.ts;*.m2ts;*.flv;*.mpg;*.mpeg;*.mp3;*.m4a;*.flac;*.jpg;"
              "*.jpeg;*.png");
    for (const char* yes : {"a.MKV", "/x/y.flac", "p.Png", "v.m2ts"}) EXPECT_TRUE(isPushableFile(yes)) << yes;
    // Having a type is not enough: srt and vtt are known subtitles and still refused. A bare "mp4"
    // has no dot, so it is a name without an extension.
    for (const char* no : {"a.srt", "a.vtt", "a.txt", "a", "a.m3u8", "mp4"})
        EXPECT_FALSE(isPushableFile(no)) << no;
    // The extension is that of the file name, from its last dot, letter case ignored.
    const struct {
        const char* path;
        bool pushable;
    } cases[] = {
        {"/m/a.mkv", true},    {"/m/a.MP4", true},   {"/m/a.m4v", true},     {"/m/a.Mov", true},
        {"/m/a.webm", true},   {"a.mp4", true},      {"/m/.mp4", true},      {"/m/a.mp4.txt", false},
        {"/m/a.mp", false},    {"/m/a.mp4 ", false}, {"/m.mp4/clip", false}, {"/m/mp4", false},
        {"/m/a.webmx", false}, {"", false},          {"/m/a.tar.mkv", true},
    };
    // A trailing space belongs to the extension, so "/m/a.mp4 " does not match. "/m/.mp4" does
    // match, unlike with std::filesystem, where a name that only starts with a dot has no
    // extension.
    for (const auto& c : cases) EXPECT_EQ(isPushableFile(c.path), c.pushable) << c.path;
    // The dot of the folder m.d lies before the last slash and must not yield ".d/clip".
    EXPECT_EQ(fileExtension("/m.d/clip"), "");
    // The result keeps its dot and its letter case, so a caller comparing it has to ignore case
    // itself.
    EXPECT_EQ(fileExtension("/m/clip.tar.GZ"), ".GZ");
}

// Unlike mediaTypeOfFile, an unknown extension gives no type at all here, and the manifests m3u8
// and mpd are known. In INDEX.M3U8?token=abc.mp4 the query goes first, so .M3U8 decides and not
// .mp4. A plain path without a scheme is accepted as well.
TEST(MediaTypes, AddressesByTheirPath) {
    struct Case {
        const char* address;
        const char* mime;  // nullptr: unknown
    } cases[] = {
        {"http://10.0.0.2:8080/live/index.m3u8", "application/vnd.apple.mpegurl"},
        {"http://10.0.0.2/live/INDEX.M3U8?token=abc.mp4", "application/vnd.apple.mpegurl"},
        {"http://10.0.0.2/manifest.mpd#t=10", "application/dash+xml"},
        {"http://10.0.0.2/a/b.mkv?x=1", "video/x-matroska"},
        {"http://10.0.0.2/song.mp3", "audio/mpeg"},
        {"https://cdn.example/v.ts", "video/mp2t"},
        {"http://10.0.0.2/play?file=a.mp4", nullptr},  // the query does not count
        {"http://10.0.0.2/x#frag.mp4", nullptr},       // nor the fragment
        {"http://10.0.0.2", nullptr},                  // the host is no file name
        {"http://10.0.0.2:8080/", nullptr},
        {"http://10.0.0.2/live", nullptr},
        {"http://10.0.0.2/file.txt", nullptr},  // known to be nothing we can name
        {"http://a.mp4/stream", nullptr},
        {"rtmp://10.0.0.2/app/stream.flv", "video/x-flv"},
        {"/local/file.mp4", "video/mp4"},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<MediaType> type = mediaTypeOfAddress(c.address);
        if (c.mime == nullptr) {
            EXPECT_EQ(type, std::nullopt) << c.address;
        } else {
            // This must be an ASSERT: the next line dereferences the optional, which is undefined
            // when it is empty.
            ASSERT_TRUE(type) << c.address;
            EXPECT_EQ(type->mime, c.mime) << c.address;
        }
    }
    EXPECT_EQ(addressPath("http://h:1/a/b.m3u8?x#y"), "/a/b.m3u8");
    // The slash after the question mark belongs to the query. Taking it for the start of the path
    // would give /y.mp4, and a type with it.
    EXPECT_EQ(addressPath("http://h:1?x/y.mp4"), "");
}
