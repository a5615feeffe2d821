// Keeping the address list between runs: after the commands that change the list as a whole, its rows are
// written to the user's list file on a worker, so that a list of 200 000 rows does not hold the window.
#pragma once

#include "addrlist/channel.h"
#include "addrlist/row_list.h"
#include "platform/message_sink.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mivuno::app {

class ListSaver : public std::enable_shared_from_this<ListSaver> {
  public:
    // path empty: the user's list file ($XDG_DATA_HOME/mivuno/tevaro.txt).
    ListSaver(std::shared_ptr<platform::MessageSink> messages, std::string path = {})
        : messages_(std::move(messages)), path_(std::move(path)) {}

    // Any thread: reads every row in one call of the port (one step of the GUI thread) and has them written
    // on the worker. Saves follow each other in order; one asked for while the worker writes replaces any
    // that waits, so the file always ends with the newest rows. A failure is shown through the message port.
    void save(addrlist::RowList& rows);

    // True while rows wait or are being written (any thread).
    bool busy() const;

  private:
    void writeAll();

    std::shared_ptr<platform::MessageSink> messages_;
    std::string path_;
    mutable std::mutex lock_;
    std::optional<std::vector<addrlist::Channel>> waiting_;  // guarded by lock_
    bool writing_ = false;                                   // guarded by lock_
};

}  // namespace mivuno::app
