// Keeping the address list between runs: after the commands that change the list as a whole, its rows are
// written to the user's list file on a worker, so that a list of 200 000 rows does not hold the window.
#pragma once

#include "addrlist/channel.h"
#include "addrlist/row_list.h"
#include "platform/message_sink.h"
#include "platform/work_queue.h"

#include <memory>
#include <string>
#include <vector>

namespace mivuno::addrlist {

class ListSaver {
  public:
    // path empty: the user's list file ($XDG_DATA_HOME/mivuno/tevaro.txt).
    explicit ListSaver(std::shared_ptr<platform::MessageSink> messages, std::string path = {});
    ListSaver(const ListSaver&) = delete;
    ListSaver& operator=(const ListSaver&) = delete;
    // Writes the rows still waiting, then joins the worker: the newest rows asked for are never lost.
    ~ListSaver();

    // Any thread: reads every row in one call of the port (one step of the GUI thread) and has them written
    // on the worker. Saves follow each other in order; one asked for while the worker writes replaces any
    // that waits, so the file always ends with the newest rows. A list whose port does not answer is not
    // saved (never as an empty one). A failure is shown through the message port.
    // head: the list's own head, written with it (an M3U8 file keeps its attributes).
    void save(RowList& rows, ListHead head = {});

    // True while rows wait or are being written (any thread).
    bool busy() const { return worker_.busy(); }

  private:
    struct Waiting {
        std::vector<Channel> rows;
        ListHead head;
    };
    void write(Waiting& list);

    std::shared_ptr<platform::MessageSink> messages_;
    std::string path_;
    platform::WorkQueue<Waiting> worker_;  // last: its handler uses the members above
};

}  // namespace mivuno::addrlist
