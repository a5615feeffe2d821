// Push: the address from the first source that applies (the selected list row while tab 1 is in front, the
// edit's text, or the local file served by the media server), handed with the selected device to a new
// playback session, bound to the transport strip. What needs no network is read and judged here on the GUI
// thread; the offer of a local file (which may restart the media server) and the exchange with the device
// run on the session's worker, so the window keeps answering while a device takes its time or never answers.
#include "app/commands.h"
#include "app/control_table.h"
#include "platform/path_text.h"
#include "platform/text.h"
#include "server/media_address.h"
#include "session/bridge_push.h"
#include "ui/text_prompt.h"

#include <limits>

namespace mivuno::app {
namespace {

// Texts are read whole: an address or a path cut to a buffer would name another stream or file.
constexpr std::size_t kWholeText = std::numeric_limits<std::size_t>::max();

// The box of a push that failed before the device could take it, under a caption of its own.
void showPushFailure(platform::MessageSink& messages, cast::PushFailure failure) {
    switch (failure) {
        case cast::PushFailure::noSocket:
            return messages.showMessage("Socket creation failed!", std::nullopt);
        case cast::PushFailure::closedAtStop:
            return messages.showMessage("0000", ansi("失败"));
        case cast::PushFailure::silentAtStop:
            return messages.showMessage("-1", ansi("失败"));
        case cast::PushFailure::notDelivered:
        case cast::PushFailure::unsafeDevice:
            return messages.showMessage("send failed with error", std::string("URL"));
        case cast::PushFailure::none:
            break;
    }
}

// The failure the push names, when it ended with one.
cast::PushFailure namedFailure(const session::PushReport& report) {
    return report.outcome == session::PushOutcome::pushFailed ? report.push.failure : cast::PushFailure::none;
}

// Shows a push that did not end done (a failure the push names aside: namedFailure).
void reportFailure(const ui::Window& window, discovery::DeviceKind kind, const session::PushReport& report) {
    if (report.outcome == session::PushOutcome::offerFailed) {
        return showError(window, report.offered.status == server::OfferStatus::noLocalAddress
                                     ? "没有可用的本机网络地址"
                                     : "本地媒体服务未能启动");
    }
    const session::PushCall& push = report.push;
    if (report.outcome != session::PushOutcome::pushFailed) return;
    if (push.result.outcome == cast::CallOutcome::refused)
        return showError(window, "设备拒绝播放：" + explainedForUser(push.result));
    if (!push.connected)
        return showError(window, kind == discovery::kFlingReceiver ? "推送失败" : "无法连接投屏设备");
    if (push.result.outcome == cast::CallOutcome::noAnswer) return showError(window, "设备无响应");
    showError(window, "推送失败：" + push.result.text);
}

// The source from the window's controls; nullopt after a message. A list row's source carries its
// User-Agent and Referer (UTF-8), which the bridge sends for it; headersNeeded: the source has request
// headers.
std::optional<session::PushSource> readSource(WindowParts& w, const discovery::CastDeviceFields& device,
                                              bool& headersNeeded) {
    // The visibility comes first: on tab 1 the list row is pushed even in local-file mode.
    if (!w.addressEdit.isVisible()) {
        const int row = w.addressList.firstSelected();
        if (row < 0) {
            showError(w.window, "没有选定地址");
            return std::nullopt;
        }
        std::vector<ui::IdentifiedRow> one = w.addressList.readIdentifiedRows(row, 1);
        if (one.empty()) return std::nullopt;
        const ui::RowId id = one.front().id;
        const addrlist::Channel channel = rowChannel(std::move(one.front().texts));
        // The first source the last check did not find dead: the device is told its address alone.
        const std::vector<addrlist::Source> sources = channel.sources();
        const std::size_t at = firstLiveSource(w, id, sources.size());
        headersNeeded = at < sources.size() && !sources[at].headers.empty();
        const cast::MediaOffer offer = cast::ansiAddressOffer(
            at < sources.size() ? sources[at].address : std::string(), std::string(channel.name()));
        session::AddressSource address{offer.address, offer.title, {}, {}};
        if (at < sources.size()) {
            address.userAgent =
                platform::ansiToUtf8(addrlist::headerValue(sources[at].headers, "User-Agent"));
            address.referer = platform::ansiToUtf8(addrlist::headerValue(sources[at].headers, "Referer"));
        }
        return address;
    }
    // A typed or pasted address goes as it stands, line breaks included.
    if (w.addressEdit.isEnabled()) {
        const cast::MediaOffer offer = cast::ansiAddressOffer(w.addressEdit.text(kWholeText));
        return session::AddressSource{offer.address, offer.title, {}, {}};
    }
    session::FileSource file;
    file.localIp = discovery::fieldText(device.localIp);
    file.ansiPath = w.addressEdit.text(kWholeText);
    if (w.localFile && w.localFile->ansi == file.ansiPath) file.nativePath = w.localFile->native;
    return file;
}

// After a local file the device never fetched: asks for a fixed port that a firewall can let through, and
// serves on it from the next push on (empty: one the system picks).
void askForFixedPort(const ui::Window& window, const std::shared_ptr<server::LocalFileOffer>& offer,
                     const session::PushReport& report) {
    ui::TextPromptRequest request;
    request.title = ansi("固定端口");
    request.label =
        ansi("设备没有取走文件。若本机防火墙挡住了端口 " + std::to_string(report.offered.port) +
             "，请输入防火墙放行的端口（1-65535，留空则自动选择），之后的本地文件从这个端口提供：");
    request.maxLength = 16;
    const std::optional<std::string> typed = ui::promptForText(window, request);
    if (!typed) return;
    const std::size_t first = typed->find_first_not_of(' ');
    const std::string text = first == std::string::npos
                                 ? std::string()
                                 : typed->substr(first, typed->find_last_not_of(' ') - first + 1);
    if (text.empty()) return offer->usePort(0);
    const bool digits = text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos;
    const long port = digits ? std::stol(text) : 0;
    if (port < 1 || port > 65535) return showError(window, "端口无效：请输入 1 到 65535 之间的数字");
    offer->usePort(static_cast<std::uint16_t>(port));
}

// The session's choosing push of the source: direct, or through the bridge (on the window's media server).
session::PushProcedure choosingPush(const WindowParts& w, const discovery::CastDeviceFields& device,
                                    session::PushSource source) {
    session::ChoosingPush push =
        session::choosingPush(std::move(source), w.offer, deviceIpOf(device), media::Choice::automatic);
    push.probe = w.options.probe;
    return session::choosingProcedure(device, std::move(push), w.sinks);
}

}  // namespace

void handlePush(WindowParts& w) {
    // One push at a time: the button is disabled while one runs, and a command that comes anyway is dropped.
    if (w.pushing->load()) return;
    if (w.devices->count() == 0) return showError(w.window, "投屏设备列表为空");
    const int selected = w.devices->selection();
    if (selected < 0) return showError(w.window, "请选择投屏设备");
    const std::shared_ptr<discovery::CastDevice> record = w.devices->recordAt(selected);
    if (!record) return;
    const discovery::CastDeviceFields device = record->snapshot();
    // A kind of its own: nothing to push to.
    if (device.kind != discovery::kUpnpRenderer && device.kind != discovery::kFlingReceiver &&
        device.kind != discovery::kCastReceiver)
        return;
    bool headersNeeded = false;
    std::optional<session::PushSource> source = readSource(w, device, headersNeeded);
    if (!source) return;
    w.zapping = !w.addressEdit.isVisible();

    w.pushing->store(true);
    w.pushButton.setEnabled(false);
    PushHandlers handlers;
    handlers.offered = [label = w.addressLabel](const session::PushReport& report) mutable {
        label.setText(report.offered.host);
    };
    handlers.ended = [window = w.window, messages = w.messages, button = w.pushButton, pushing = w.pushing,
                      kind = device.kind](const session::PushReport& report, bool ok) mutable {
        // A failure the push names has its box over a window whose Push button is back; any other after its
        // box.
        const cast::PushFailure named = ok ? cast::PushFailure::none : namedFailure(report);
        if (!ok && named == cast::PushFailure::none) reportFailure(window, kind, report);
        button.setEnabled(true);
        pushing->store(false);
        if (named != cast::PushFailure::none) showPushFailure(*messages, named);
    };
    handlers.notFetched = [window = w.window, offer = w.offer](const session::PushReport& report) {
        askForFixedPort(window, offer, report);
    };
    // A header-bound channel goes through the bridge, which sends the headers (the note stands while the
    // device is told the address alone).
    startPush(w.strip, record, w.options.devicePorts, choosingPush(w, device, std::move(*source)),
              std::move(handlers), headersNeeded ? std::string(kHeadersNotSentText) : std::string());
}

void pushListRow(WindowParts& w, int row) {
    for (int s = w.addressList.firstSelected(); s >= 0; s = w.addressList.firstSelected())
        if (!w.addressList.setSelected(s, false)) break;
    if (!w.addressList.setSelected(row, true)) return;
    handlePush(w);
}

bool zapList(WindowParts& w, int step) {
    if (!w.zapping) return false;
    const int from = w.addressList.firstSelected();
    const int to = from + step;
    if (w.pushing->load() || from < 0 || to < 0 || to >= w.addressList.count()) return true;
    pushListRow(w, to);
    return true;
}

}  // namespace mivuno::app
