// mivuno-cli list convert as a user runs it, where data is easily lost: a read that fails, an output that
// is a link, a full disk, and list texts whose characters or rows could go missing.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool inCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

struct CliRun {
    int status;
    std::string out, err;
};

class ListConvert : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "data");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string file(const std::string& name) const { return (dir_ / name).string(); }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(file(name), std::ios::binary) << bytes;
    }
    // Runs "prefix mivuno-cli args" in the scratch folder, with the user's data folder inside it.
    CliRun run(const std::string& args, const std::string& prefix = "") {
        std::string command = "cd '" + dir_.string() + "' && XDG_DATA_HOME='" + file("data") + "' " + prefix +
                              " '" MIVUNO_CLI "' " + args + " >stdout 2>stderr";
        int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readBytes(file("stdout")), readBytes(file("stderr"))};
    }
    // The names in the scratch folder other than the run's own output files: a temporary file shows here.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) {
            std::string name = e.path().filename().string();
            if (name != "stdout" && name != "stderr" && name != "data") out.push_back(name);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path dir_ = fs::temp_directory_path() / ("mivuno-cli-convert-" + std::to_string(::getpid()));
};

// /proc/self/mem (it opens, claims size 0, and its read fails) is an error, never "wrote 0 rows", exit 0 and
// an emptied OUT.
TEST_F(ListConvert, AnInputWhoseReadFailsIsAnErrorAndOutStaysAsItWas) {
    write("a.txt", "a,http://a\r\n");
    for (const char* inputs : {"/proc/self/mem", "a.txt /proc/self/mem"}) {
        write("out.txt", "the old list\r\n");
        CliRun r = run("list convert "s + inputs + " -o out.txt");
        EXPECT_EQ(r.status, 1) << inputs;
        EXPECT_EQ(r.out, "") << inputs;
        EXPECT_EQ(r.err, "mivuno-cli list convert: cannot read /proc/self/mem: Input/output error\n")
            << inputs;
        EXPECT_EQ(readBytes(file("out.txt")), "the old list\r\n") << inputs;
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "out.txt"}));
}

// A link named as OUT stays a link and its target gets the list; the link is never replaced by a plain file.
TEST_F(ListConvert, ALinkAsOutWritesItsTargetAndStaysALink) {
    write("a.txt", "a,http://a\r\n");
    fs::create_directories(dir_ / "lists");
    write("lists/real.m3u8", "old");
    fs::create_symlink("lists/real.m3u8", dir_ / "link.m3u8");
    CliRun r = run("list convert a.txt -o link.m3u8");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "wrote 1 rows to link.m3u8\n");
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.m3u8"));
    EXPECT_EQ(readBytes(file("lists/real.m3u8")), "#EXTM3U\r\n#EXTINF:-1 ,a\r\nhttp://a\r\n");
}

// A full disk for real: a 64 KiB tmpfs, mounted in a mount namespace of the run's own (unshare -m makes
// mounts private to it), so nothing shows outside and the mount ends with the run. OUT is never left cut.
TEST_F(ListConvert, AFullDiskIsAnErrorAndOutStaysAsItWas) {
    std::string big;
    for (int i = 0; i < 4000; ++i)
        big += "channel " + std::to_string(i) + ",http://198.51.100.7/live/" + std::to_string(i) + "\r\n";
    write("big.txt", big);
    fs::create_directories(dir_ / "small");
    const std::string unshare = ::geteuid() == 0 ? "unshare -m" : "unshare -rm";
    if (std::system((unshare + " true 2>/dev/null").c_str()) != 0) {
        if (inCi()) FAIL() << "cannot make a mount namespace with " << unshare;
        GTEST_SKIP() << "needs a mount namespace (" << unshare << ")";
    }
    // Inside the namespace: mount, make the old file inside the mount, convert, and copy what the mount then
    // holds to files outside it.
    write("full.sh",
          "mount -t tmpfs -o size=64k mivuno-test small || exit 97\n"
          "printf 'the old list' >small/out.txt\n"
          "XDG_DATA_HOME=data '" MIVUNO_CLI
          "' list convert big.txt -o small/out.txt >stdout 2>stderr\n"
          "s=$?\n"
          "cat small/out.txt >old-after\n"
          "ls -A small >names-after\n"
          "exit $s\n");
    int raw = std::system(("cd '" + dir_.string() + "' && " + unshare + " sh full.sh").c_str());
    CliRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readBytes(file("stdout")), readBytes(file("stderr"))};
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "mivuno-cli list convert: cannot write small/out.txt: No space left on device\n");
    EXPECT_EQ(readBytes(file("old-after")), "the old list");
    EXPECT_EQ(readBytes(file("names-after")), "out.txt\n");  // no temporary file left
    EXPECT_TRUE(fs::is_empty(dir_ / "small"));               // the mount never showed here
}

// Texts whose characters or rows were lost before: code page 936 without a mark (every Chinese character
// became "?"), characters outside code page 936 ("?" too), CR line ends (one row), a NUL (the end of the
// list).
TEST_F(ListConvert, EveryCharacterAndEveryRowComesThrough) {
    struct Case {
        const char* what;
        std::string in;
        std::string out;  // UTF-8, as the export writes
    };
    const Case cases[] = {
        {"code page 936 without a mark", "\xBA\xFE\xC4\xCF\xCE\xC0\xCA\xD3,http://h\r\n",
         "湖南卫视,http://h\r\n"},
        {"characters outside code page 936", "한국 ⚽,http://k\r\n😀,http://e\r\n",
         "한국 ⚽,http://k\r\n😀,http://e\r\n"},
        {"CR line ends", "a,http://a\rb,http://b\r", "a,http://a\r\nb,http://b\r\n"},
        {"a NUL inside", "a,http://a\r\n\0b,http://b\r\n"s, "a,http://a\r\nb,http://b\r\n"},
    };
    for (const Case& c : cases) {
        write("in.txt", c.in);
        CliRun r = run("list convert in.txt -o out.txt");
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(readBytes(file("out.txt")), c.out) << c.what;
    }
}

// Every failure: a message, a non-zero exit, and no "wrote" line.
TEST_F(ListConvert, MessagesAndExitCodesAgree) {
    write("a.txt", "a,http://a\r\n");
    fs::create_directories(dir_ / "folder.txt");
    const char* failing[] = {
        "list convert missing.txt -o o.txt", "list convert /proc/self/mem -o o.txt",
        "list convert a.txt -o folder.txt",  "list convert a.txt -o no/such/o.txt",
        "list convert a.txt -o o.csv",       "list convert a.txt -o /proc/o.txt",
    };
    for (const char* args : failing) {
        CliRun r = run(args);
        EXPECT_NE(r.status, 0) << args;
        EXPECT_NE(r.err, "") << args;
        EXPECT_EQ(r.out.find("wrote"), std::string::npos) << args;
    }
    EXPECT_TRUE(fs::is_directory(dir_ / "folder.txt"));
    EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "folder.txt"}));
}

}  // namespace
