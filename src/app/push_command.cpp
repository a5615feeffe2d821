// Push: the address from the first source that applies (the selected list row while tab 1 is in front, the
// edit's text, or the local file served by the media server), handed with the selected device to the cast
// operation of its kind. What needs no network is read and judged on the GUI thread; the offer of a local
// file (which may restart the media server) and the exchange with the device run on a worker, so the window
// keeps answering while a device takes its time or never answers.
#include "app/commands.h"
#include "cast/upnp_cast.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "session/cast_receiver_port.h"

#include <limits>

namespace mivuno::app {
namespace {

// Texts are read whole: an address or a path cut to a buffer would name another stream or file.
constexpr std::size_t kWholeText = std::numeric_limits<std::size_t>::max();

// Everything the worker needs, held by value: the window may be closed while it runs.
struct PushJob {
    std::shared_ptr<discovery::CastDevice> record;
    discovery::DeviceKind kind = 0;
    std::string address;  // the address to push, unless a local file is offered (ANSI)
    std::string title;    // the channel name of a list row (ANSI); empty: the address's last path segment
    bool localFile = false;
    std::string deviceIp;    // local file: the device the offer is for
    std::string localIp;     // local file: ours on the interface the device was found on (may be empty)
    std::string ansiPath;    // local file: the path as the edit holds it
    std::string nativePath;  // local file: the path to open, when the dialog or a drop gave it
    std::shared_ptr<CastPort> cast;
    std::shared_ptr<server::LocalFileOffer> offer;
    std::shared_ptr<platform::MessageSink> messages;
    std::shared_ptr<std::atomic<bool>> pushing;
    ui::Window window;
    ui::Button pushButton;
    ui::StaticText addressLabel;
    std::shared_ptr<TransportStrip> strip;
};

// The offer a local-file push carries, with the media server serving the file; nullopt after a message.
std::optional<server::Offer> offerLocalFile(const PushJob& job) {
    const server::Offer offered = job.offer->offer(
        server::OfferedDevice{job.deviceIp, job.localIp, job.kind == discovery::kCastReceiver}, job.ansiPath,
        job.nativePath);
    switch (offered.status) {
        case server::OfferStatus::noLocalAddress:
            showError(job.window, "没有可用的本机网络地址");
            return std::nullopt;
        case server::OfferStatus::serverNotStarted:
            showError(job.window, "本地媒体服务未能启动");
            return std::nullopt;
        case server::OfferStatus::offered:
            break;
    }
    ui::StaticText label = job.addressLabel;
    label.setText(offered.host);
    return offered;
}

// The file's name (UTF-8) as a renderer shows it: the part of its path after the last '/'.
std::string fileNameOf(const PushJob& job) {
    const std::string path = job.nativePath.empty() ? platform::ansiToUtf8(job.ansiPath) : job.nativePath;
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Shows a push that did not end done, unless the cast library showed it already. Texts are UTF-8 here
// (showError converts them to the ANSI code page).
void reportResult(const PushJob& job, const cast::PushResult& result) {
    if (result.done() || result.shown) return;
    if (result.status == cast::PushStatus::refused)
        return showError(job.window, "设备拒绝播放：" + cast::faultText(result.fault));
    if (!result.connected)
        return showError(job.window, job.kind == discovery::kFlingReceiver ? "推送失败" : "无法连接投屏设备");
    if (result.status == cast::PushStatus::noAnswer) return showError(job.window, "设备无响应");
    showError(job.window, "推送失败：" + result.detail);
}

// Shows a Cast receiver's push that did not end done.
void reportCastPush(const PushJob& job, const session::PushCall& call) {
    switch (call.result.outcome) {
        case session::CallOutcome::done:
            return;
        case session::CallOutcome::refused:
            return showError(job.window, "设备拒绝播放：" + call.result.text);
        case session::CallOutcome::noAnswer:
            return showError(job.window, call.connected ? "设备无响应" : "无法连接投屏设备");
        case session::CallOutcome::failed:
            break;
    }
    showError(job.window, "推送失败：" + call.result.text);
}

// The worker's whole run. Every result that is not done is shown (by the cast library or here), so no
// failure passes in silence.
void runPush(const PushJob& job) {
    std::optional<server::Offer> offered;
    if (job.localFile) offered = offerLocalFile(job);
    if (!job.localFile || offered) {
        const std::string address = offered ? offered->address : job.address;
        switch (job.kind) {
            case discovery::kUpnpRenderer: {
                const cast::MediaOffer media = offered ? cast::localFileMediaOffer(*offered, fileNameOf(job))
                                                       : cast::ansiAddressOffer(job.address, job.title);
                const cast::PushResult result =
                    job.cast->castToUpnpRenderer(*job.record, media, *job.messages);
                // Play was taken: the strip confirms that it plays and takes control.
                if (result.done()) startPlaybackControl(job.strip, job.record->snapshot());
                reportResult(job, result);
                break;
            }
            case discovery::kFlingReceiver:
                reportResult(job, job.cast->castToFlingReceiver(*job.record, address));
                break;
            case discovery::kCastReceiver: {
                const cast::MediaOffer media = offered ? cast::localFileMediaOffer(*offered, fileNameOf(job))
                                                       : cast::ansiAddressOffer(job.address, job.title);
                reportCastPush(job, session::makeCastReceiverPort(job.record->snapshot())->push(media));
                break;
            }
            default:
                break;
        }
    }
    ui::Button button = job.pushButton;
    button.setEnabled(true);
    job.pushing->store(false);
}

// Fills the job's address source from the window's controls; false after a message.
bool readSource(WindowParts& w, const discovery::CastDeviceFields& device, PushJob& job) {
    // The visibility comes first: on tab 1 the list row is pushed even in local-file mode.
    if (!w.addressEdit.isVisible()) {
        const int row = w.addressList.firstSelected();
        if (row < 0) {
            showError(w.window, "没有选定地址");
            return false;
        }
        job.address = w.addressList.text(row, 1, kWholeText);
        job.title = w.addressList.text(row, 0, kWholeText);
        return true;
    }
    // A typed or pasted address goes as it stands, line breaks included.
    if (w.addressEdit.isEnabled()) {
        job.address = w.addressEdit.text(kWholeText);
        return true;
    }
    job.localFile = true;
    job.deviceIp = deviceIpOf(device);
    job.localIp = discovery::fieldText(device.localIp);
    job.ansiPath = w.addressEdit.text(kWholeText);
    const bool chosen = w.localFile && w.localFile->ansi == job.ansiPath;
    if (chosen) job.nativePath = w.localFile->native;
    return true;
}

}  // namespace

void handlePush(WindowParts& w) {
    // One push at a time: the button is disabled while one runs, and a command that comes anyway is dropped.
    if (w.pushing->load()) return;
    if (w.devices->count() == 0) return showError(w.window, "投屏设备列表为空");
    const int selected = w.devices->selection();
    if (selected < 0) return showError(w.window, "请选择投屏设备");
    PushJob job;
    job.record = w.devices->recordAt(selected);
    if (!job.record) return;
    const discovery::CastDeviceFields device = job.record->snapshot();
    job.kind = device.kind;
    if (!readSource(w, device, job)) return;
    job.cast = w.cast;
    job.offer = w.offer;
    job.messages = w.messages;
    job.pushing = w.pushing;
    job.window = w.window;
    job.pushButton = w.pushButton;
    job.addressLabel = w.addressLabel;
    job.strip = w.strip;
    playbackPushStarted(*w.strip);

    w.pushing->store(true);
    w.pushButton.setEnabled(false);
    // Without a thread to run it on, the push runs here as it would on the worker, holding the window.
    if (!platform::startDetached([job] { runPush(job); })) runPush(job);
}

}  // namespace mivuno::app
