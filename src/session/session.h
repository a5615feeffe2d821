// One playback session per pushed device, whatever its kind: the push (the offer of a local file, or an
// address), the confirmation that it plays (play_confirmation.h), then the polls and the user's commands
// until the session ends or the device stops answering. It reports what it learns to a view callback, on its
// own worker. The window's transport strip and mivuno-cli's push and control verbs are bindings over it, so
// both show the same figures for the same device: the strip follows the device with polls of the session's
// own, the command-line tool has the session make only the calls it asks for and waits for their events.
//
// The worker is one platform::WorkQueue: one call to the device in flight; a seek or a volume replaces the
// one still waiting; the polls run on its idle period. Ending the session (end(), or its destruction) stops
// the call in flight at once and joins the worker.
#pragma once

#include "platform/stop_signal.h"
#include "platform/work_queue.h"
#include "server/local_file_offer.h"
#include "session/device_port.h"
#include "session/play_confirmation.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace mivuno::session {

struct SessionOptions {
    ConfirmLimits confirm;
    std::chrono::milliseconds confirmInterval{500};  // from one confirmation poll's start to the next
    std::chrono::milliseconds pollInterval{1000};    // between polls while nothing else happens
    // Calls in a row (polls or commands) without an answer after which the device counts as gone.
    int missedAnswersLimit = 2;
    // The session follows the device with polls of its own: one after the push's outcome and after each
    // command, and one on each idle period (the window's strip). false: it calls the device only for the
    // push and the commands it is given (the command-line tool).
    bool follows = true;
};

// A local file to serve and push: the offer serves it on the address facing the device.
struct LocalFile {
    std::shared_ptr<server::LocalFileOffer> offer;
    std::string deviceIp;        // the device the offer is for
    std::string localIp;         // ours on the interface the device was found on (may be empty)
    std::string ansiPath;        // the path as the window holds it (code page 936)
    std::string nativePath;      // the path to open, when known
    std::string subtitlePath;    // native; empty: the one beside the file, if any
    std::string title;           // UTF-8, the name the device shows
    bool webReceiver = false;    // a Cast receiver: the file is served with any origin allowed
    bool emptyMetadata = false;  // pushed with an empty CurrentURIMetaData
};

// A stream our media server already serves to the device (the bridge's): its bytes sent count as evidence.
struct ServedStream {
    cast::MediaOffer media;
    std::shared_ptr<server::LocalFileOffer> offer;  // whose media server serves it
    std::string deviceIp;
};

struct PushRequest {
    // an address, a local file to serve, or a stream we serve
    std::variant<cast::MediaOffer, LocalFile, ServedStream> media;
    bool confirm = true;  // wait for evidence that it plays (a device that reports no playback never waits)
};

enum class PushOutcome {
    playing,      // the device plays it, on evidence
    refused,      // a fault, the device stopped, or it holds another URI than ours (PushReport::reason)
    notFetched,   // it took Play but never fetched the media we serve within the fetch limit
    unconfirmed,  // the time ran out before either showed
    noAnswer,     // the time ran out and the device never answered a poll
    pushFailed,   // the push itself did not end done (PushReport::push)
    offerFailed,  // the local file could not be served (PushReport::offered.status)
    pushed,       // the device took the push; nothing was confirmed (not asked, or it reports nothing)
    stopped,      // the session ended first
};

// Which way the device gets the media: its own address or the served file, or the bridge's stream with every
// stream copied, or with a stream transcoded.
enum class Way { direct, relayed, transcoded };

struct PushReport {
    PushOutcome outcome = PushOutcome::stopped;
    Way way = Way::direct;
    PushCall push;          // the push call
    server::Offer offered;  // a local file: what is served, where
    std::string address;    // the address the device was told to play
    bool served = false;    // our media server serves it (a local file or the bridge's stream)
    RefusalReason reason = RefusalReason::none;
    cast::CallResult fault;  // refused by a fault
    PlayPoll last;           // the last confirmation poll
    // The first confirmation poll that read STOPPED, counted from the accepted Play; nullopt when none did.
    std::optional<std::chrono::milliseconds> firstStopped;
    bool fetched = false;  // the device fetched some of the media we serve, or said PLAYING
    bool allowed = false;  // the device asked its user to allow this device and was sent Play again
    std::chrono::milliseconds elapsed{0};  // from the accepted Play to the verdict
};

// The user's commands. status and readVolume ask the device (one poll with the volume and mute, or the
// volume alone) and carry what it said in the command's event.
struct Command {
    enum class Kind { play, pause, stop, seek, volume, mute, status, readVolume } kind;
    std::chrono::milliseconds position{0};  // seek
    int value = 0;                          // volume: 0..100; mute: 0 or 1
};

struct SessionEvent {
    enum class Kind {
        offered,        // a local file is served (report.offered); the push follows
        confirming,     // the device took Play; the confirmation runs
        askingToAllow,  // the device asks its user to allow this device (cast::asksToAllow); the
                        // confirmation waits for the answer
        outcome,        // the push's outcome (report); controlling says whether polls and commands follow
        status,         // a poll (status); current: no command was queued while it ran; announce: its state
                        // changed since the last answered poll, or it answers after calls without an answer
        command,        // a command's result (command, call; status: status, readVolume: status.volume)
        unresponsive,   // the device stopped answering: the session controls it no more
    };
    Kind kind = Kind::status;
    PushReport report;
    bool controlling = false;
    DeviceStatus status;
    bool current = true;
    bool announce = false;
    Command command{Command::Kind::play};
    cast::CallResult call;
};

using SessionView = std::function<void(const SessionEvent&)>;

// Makes the device's port; stop ends the port's call in flight (the session owns it).
using PortMaker = std::function<std::unique_ptr<DevicePort>(platform::StopSignal* stop)>;

// A wait that another thread can cut short.
class StopWait {
  public:
    // Waits up to `wait`; false when stopped (before or during).
    bool waitFor(std::chrono::milliseconds wait);
    void stop();
    bool stopped() const;

  private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool stopped_ = false;
};

// The push and its confirmation, on the caller's thread: each step of a session's push (plainPush, the
// choosing push of bridge_push.h). sent, when given, reads what our media server has sent the device (media
// we serve only). view (when given) hears offered, confirming and askingToAllow. A device that asks its user
// to allow this device is waited for and sent Play again once it answered (cast::asksToAllow), within the
// device habits' bounds and at once ended by the wait's stop.
PushReport pushAndConfirm(DevicePort& port, const PushRequest& request, const SessionOptions& options,
                          StopWait& wait, const SessionView& view = {},
                          const std::function<server::ServedCount(const std::string& deviceIp)>& sent = {});

// A stream we serve that starts at a time of the source the session asks for (the bridge's stream of a
// file): the session's seek restarts it there in place of the device's own seek, and the position it shows is
// the source's.
class SourceSeek {
  public:
    virtual ~SourceSeek() = default;
    // Restarts the stream at that time of the source; false when it cannot.
    virtual bool seekSource(std::chrono::milliseconds at) = 0;
};

// A push that runs its own steps on the session's worker (the bridge's choice, bridge_push.h): what
// pushAndConfirm does, once or more. The session keeps it until it ends (what it serves lives with it).
// sourceSeek is set when the stream pushed seeks by the source (it lives as long as the procedure).
using PushProcedure =
    std::function<PushReport(DevicePort& port, const SessionOptions& options, StopWait& wait,
                             const SessionView& view, SourceSeek*& sourceSeek)>;

// The request pushed as it is, nothing chosen: pushAndConfirm as a session's procedure.
PushProcedure plainPush(PushRequest request);

class Session {
  public:
    Session(PortMaker makePort, SessionOptions options, SessionView view);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Queues the push, made by the procedure's steps (once per session; a second push, or one after attach(),
    // is ignored). Without a port, its outcome is pushFailed.
    void push(PushProcedure procedure);
    // Controls the device as it plays now, without a push (the command-line tool's control verbs): the
    // commands are taken from now on. False (nothing is taken) without a port that takes them, or after a
    // push.
    bool attach();
    // Queues a command; nothing before the push's outcome is known, or once the session controls the device
    // no more. A seek or a volume replaces one still waiting.
    void command(Command command);
    // Ends the session: the call in flight stops, the worker is joined, the view hears nothing more.
    void end();
    // As end(), without the join (the destructor joins): the view hears nothing more from now on.
    void requestEnd();

  private:
    struct PushItem {
        PushProcedure procedure;
    };
    using Item = std::variant<PushItem, Command>;

    void handle(Item& item);
    void idle();
    void handlePush(PushItem& item);
    void handleCommand(const Command& command);
    void pollAndShow(bool afterOutcome);
    cast::CallResult seek(std::chrono::milliseconds position);
    void showSourcePosition(DeviceStatus& status);
    void tell(const SessionEvent& event);

    SessionOptions options_;
    SessionView view_;
    platform::StopSignal stop_;
    StopWait wait_;
    std::unique_ptr<DevicePort> port_;
    std::atomic<bool> pushed_{false};
    std::atomic<bool> controlling_{false};
    std::atomic<bool> ended_{false};
    std::atomic<unsigned> commandsPosted_{0};
    // Worker only.
    int missed_ = 0;
    std::optional<cast::TransportState> polledState_;
    PushProcedure procedure_;           // the push's own steps, kept until the session ends
    SourceSeek* sourceSeek_ = nullptr;  // the pushed stream's own seek (procedure_'s)
    // After a seek by the source: its target, and the device's position at the first poll after it (the
    // position shown is the target plus how far the device played since).
    std::optional<std::chrono::milliseconds> seekTarget_;
    std::optional<std::chrono::milliseconds> seekBaseline_;
    std::chrono::milliseconds seekPlayed_{0};
    std::unique_ptr<platform::WorkQueue<Item>> queue_;  // last: its thread uses every member above
};

}  // namespace mivuno::session
