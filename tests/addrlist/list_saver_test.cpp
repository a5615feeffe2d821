// The list saver without a window: while the worker is held in a write, newer saves replace the one that
// waits, and the saver's end still writes the newest rows before it joins; a list that does not answer is
// never written as an empty one.
#include "addrlist/list_saver.h"

#include "addrlist/address_list_save.h"
#include "addrlist/vector_row_list.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mivuno::addrlist {
namespace {

using namespace std::chrono_literals;

// Holds the worker inside the message of a failed write until the test lets it go.
class HeldMessages : public platform::MessageSink {
  public:
    void showMessage(const std::string& text, const std::optional<std::string>&) override {
        std::unique_lock<std::mutex> hold(lock_);
        texts_.push_back(text);
        changed_.notify_all();
        changed_.wait_for(hold, 20s, [this] { return released_; });
    }
    bool waitShown() {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, 20s, [this] { return !texts_.empty(); });
    }
    void release() {
        std::lock_guard<std::mutex> hold(lock_);
        released_ = true;
        changed_.notify_all();
    }
    std::size_t count() {
        std::lock_guard<std::mutex> hold(lock_);
        return texts_.size();
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> texts_;
    bool released_ = false;
};

std::vector<Channel> rowsNamed(const std::string& name, int n) {
    std::vector<Channel> rows;
    for (int i = 0; i < n; ++i)
        rows.emplace_back(name + std::to_string(i), "http://h/" + name + std::to_string(i));
    return rows;
}

TEST(ListSaver, TheNewestRowsReplaceTheWaitingOnesAndTheEndWritesThem) {
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "list_saver_test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // A file where the list's folder should be: the first write fails, and its message holds the worker.
    const std::filesystem::path blocker = dir / "folder";
    { std::ofstream(blocker).put('x'); }
    const std::string path = (blocker / "tevaro.txt").string();
    auto messages = std::make_shared<HeldMessages>();
    {
        ListSaver saver(messages, path);
        VectorRowList first(rowsNamed("first", 3));
        saver.save(first);
        ASSERT_TRUE(messages->waitShown());
        EXPECT_TRUE(saver.busy());
        VectorRowList second(rowsNamed("second", 2));
        VectorRowList third(rowsNamed("third", 4));
        saver.save(second);
        saver.save(third);
        std::filesystem::remove(blocker);
        messages->release();
    }
    EXPECT_EQ(messages->count(), 1u);  // the second list was never written: the third took its place
    std::ifstream file(path, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, formatListFile(rowsNamed("third", 4)).bytes);
    std::filesystem::remove_all(dir);
}

// A list whose port does not answer, as a window's list while its window ends: it reads as empty.
class Unanswering : public VectorRowList {
  public:
    std::vector<Channel> readRows(int, int) override { return {}; }
    std::optional<std::vector<Channel>> tryReadRows(int, int) override { return std::nullopt; }
};

TEST(ListSaver, AListThatDoesNotAnswerIsNotSavedOverTheFile) {
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "list_saver_unanswered";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "tevaro.txt").string();
    {
        ListSaver saver(nullptr, path);
        VectorRowList kept(rowsNamed("kept", 3));
        saver.save(kept);
        Unanswering ending;
        saver.save(ending);
    }
    std::ifstream file(path, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, formatListFile(rowsNamed("kept", 3)).bytes);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace mivuno::addrlist
