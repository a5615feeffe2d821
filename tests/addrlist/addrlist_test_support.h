// Small stand-ins for the address list's tests: a message sink that records, a file chooser with a set
// answer, a scratch folder, ANSI literals written in UTF-8, and sources and channels made of their parts.
#pragma once

#include "addrlist/channel.h"
#include "addrlist/file_chooser.h"
#include "platform/message_sink.h"
#include "platform/text.h"

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace mivuno::addrlist {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in Header's own namespace
// and not in the testing one below. The form shows as its number.
inline void PrintTo(const Header& h, std::ostream* os) {
    *os << h.name << ":" << h.value << "/" << int(h.form);
}

// How a failed expectation shows a channel: its name, group, attributes and sources.
inline void PrintTo(const Channel& c, std::ostream* os) {
    *os << "{" << c.name() << " [" << c.group() << "]";
    for (const Attribute& a : c.attributes()) *os << " " << a.key << "=" << a.value;
    for (const std::string& l : c.leadingLines()) *os << " leading:" << l;
    for (const Source& s : c.sources()) {
        *os << " <" << s.address;
        // Without a label the '$' is left out too, so a bare source shows as its address between
        // '<' and '>'.
        if (!s.label.empty()) *os << " $" << s.label;
        for (const Header& h : s.headers) *os << " " << h.name << ":" << h.value << "/" << int(h.form);
        for (const std::string& l : s.lines) *os << " line:" << l;
        *os << ">";
    }
    *os << "}";
}

}  // namespace mivuno::addrlist

namespace mivuno::addrlist::testing {

// ANSI (code page 936) text of a UTF-8 literal.
inline std::string A(const char* utf8) {
    return platform::utf8ToAnsi(utf8);
}

struct Message {
    std::string text;     // ANSI, as shown
    std::string caption;  // "" when none was given
    bool operator==(const Message&) const = default;
};

class RecordingMessages : public platform::MessageSink {
  public:
    // A caption not given and one given as "" are recorded alike, so a test cannot tell them
    // apart.
    void showMessage(const std::string& text, const std::optional<std::string>& caption) override {
        shown.push_back({text, caption.value_or("")});
    }
    std::vector<Message> shown;
};

class ScriptedChooser : public FileChooser {
  public:
    // The arguments are kept for the test to look at and the answer is returned as a copy, so a
    // second call gets the same answer but overwrites the recorded arguments. The answer is
    // nullopt until the test sets one.
    std::optional<std::vector<std::string>> openFiles(const std::vector<FileFilter>& filters,
                                                      int filterIndex) override {
        openFilters = filters;
        openFilterIndex = filterIndex;
        return openAnswer;
    }
    std::optional<SaveChoice> saveFile(const std::vector<FileFilter>& filters, int filterIndex,
                                       const std::string& defaultExtension) override {
        saveFilters = filters;
        saveFilterIndex = filterIndex;
        saveDefaultExtension = defaultExtension;
        return saveAnswer;
    }

    std::optional<std::vector<std::string>> openAnswer;
    std::optional<SaveChoice> saveAnswer;
    std::vector<FileFilter> openFilters, saveFilters;
    // With -1 a test can tell a chooser that was not asked from one asked with index 0.
    int openFilterIndex = -1, saveFilterIndex = -1;
    std::string saveDefaultExtension;
};

// A folder that lives as long as the object. Its name joins the tag and the process id, so test
// processes running side by side do not meet: tag "list" in process 42 gives mivuno-list-42.
// Within one process, two objects alive at once need different tags, as the second would empty the
// first one's folder.
class ScratchDir {
  public:
    explicit ScratchDir(const std::string& tag)
        : path_(std::filesystem::temp_directory_path() /
                ("mivuno-" + tag + "-" + std::to_string(::getpid()))) {
        // A process that ended before its destructor ran may have left a folder of this name; its
        // files must not show up in this test.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        // The error_code form does not throw on a file system error; an exception leaving a
        // destructor would end the test program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the folder in its destructor while the original still uses it.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::string write(const std::string& name, const std::string& bytes) const {
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before its name is returned. Binary mode keeps "\r\n" as given.
        std::ofstream(file(name), std::ios::binary) << bytes;
        return file(name);
    }
    std::string path() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

inline std::string readBytes(const std::string& path) {
    // A file that cannot be opened reads as an empty string, so a wrong fixture name shows only in
    // the expectations that follow.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string fixture(const std::string& name) {
    return readBytes(std::string(MIVUNO_TEST_DIR) + "/fixtures/" + name);
}

// A source and a channel of these parts, for tables of expected rows.
inline Source src(std::string address, std::string label = {}, std::vector<Header> headers = {},
                  std::vector<std::string> lines = {}) {
    // Source takes its parts as address, headers, label, lines; the parameters here put the label
    // before the headers, since table rows give a label more often.
    return Source{std::move(address), std::move(headers), std::move(label), std::move(lines)};
}

inline Channel channel(std::string_view name, std::string_view group, const std::vector<Source>& sources,
                       const std::vector<Attribute>& attributes = {}) {
    Channel c;
    c.setName(name);
    c.setGroup(group);
    for (const Attribute& a : attributes) c.addAttribute(a.key, a.value);
    for (const Source& s : sources) c.addSource(s);
    return c;
}

}  // namespace mivuno::addrlist::testing
