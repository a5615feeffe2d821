// Add device by address: a device that answers no multicast search (another network, a switch that drops
// multicast) is named by its IP or IP:PORT, saved in the devices file so that every Search asks it by
// unicast, and asked at once.
#include "addrlist/list_file.h"
#include "app/commands.h"
#include "app/control_table.h"
#include "discovery/device_store.h"
#include "ui/text_prompt.h"

namespace mivuno::app {
namespace {

// The line takes up to 64 characters: "255.255.255.255:65535" is 21, blanks around it are ignored.
constexpr std::size_t kAddressLineLimit = 64;

// The text of the box when the address could not be saved; empty when it was (or already is).
std::string saveFailure(discovery::SaveResult result, const std::string& path, const std::string& address) {
    switch (result) {
        case discovery::SaveResult::ok:
            return {};
        case discovery::SaveResult::badAddress:
            return "设备地址无效：请输入 IP 或 IP:端口，例如 192.168.1.20 或 192.168.1.20:1900";
        case discovery::SaveResult::full:
            return "已保存的设备已满（最多 " + std::to_string(discovery::kSavedDevicesLimit) + " 个）：" +
                   address + " 未保存，只搜索这一次";
        case discovery::SaveResult::writeFailed:
            if (path.empty())
                return "找不到保存设备的文件夹（HOME 与 XDG_CONFIG_HOME 都未设置）：" + address +
                       " 未保存，只搜索这一次";
            return "无法写入设备文件 " + path + "：" + address + " 未保存，只搜索这一次";
    }
    return {};
}

}  // namespace

void addDeviceByAddress(WindowParts& w) {
    ui::TextPromptRequest request;
    request.title = ansi("添加设备");
    request.label = ansi("设备地址（IP 或 IP:端口，端口默认为 1900）：");
    request.maxLength = kAddressLineLimit;
    const std::optional<std::string> typed = ui::promptForText(w.window, request);
    if (!typed) return;
    // The address is ASCII: an ANSI text that is not is no address.
    const std::optional<std::string> address = discovery::unicastSearchAddress(*typed);
    const std::string path = discovery::savedDevicesPath();
    const discovery::SaveResult saved =
        address ? discovery::saveDevice(path, *address) : discovery::SaveResult::badAddress;
    const std::string failure = saveFailure(saved, path, address.value_or(std::string()));
    if (!failure.empty()) w.messages->showMessage(ansi(failure), std::string(addrlist::kListErrorCaption));
    if (!address) return;

    // Asked at once, beside whatever the list holds: only the unicast search, whose answer is taken like any
    // other (a device listed already stays as it is). The Search button is not this run's.
    discovery::DiscoveryOptions options = w.options.discovery;
    options.multicastSearch = false;
    options.ssdpListen = false;
    options.mdns = false;
    options.unicastSearch = {*address};
    startDiscoveryRun(w, std::move(options), {});
}

}  // namespace mivuno::app
