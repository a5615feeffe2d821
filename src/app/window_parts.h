// What the main window is made of, as its command handlers see it: the controls found by identifier, the
// artwork, the core's ports over the controls, the local-file offer and the searches and push under way. The
// handlers (commands.h) are free functions over it. GUI thread, except what a field's comment allows.
#pragma once

#include "addrlist/dedupe.h"
#include "addrlist/list_saver.h"
#include "app/gui_ports.h"
#include "app/transport_strip.h"
#include "app/window_memory.h"
#include "check/channel_check.h"
#include "discovery/discovery_run.h"
#include "server/local_file_offer.h"
#include "session/bridge_push.h"
#include "ui/button.h"
#include "ui/combo_box.h"
#include "ui/edit.h"
#include "ui/file_path.h"
#include "ui/fonts.h"
#include "ui/icon.h"
#include "ui/list_box.h"
#include "ui/list_view.h"
#include "ui/progress_bar.h"
#include "ui/search_box.h"
#include "ui/static_controls.h"
#include "ui/tab_control.h"
#include "ui/window.h"
#include "upnp/connection_manager.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivuno::app {

struct MainWindowOptions {
    discovery::DiscoveryOptions discovery;
    DevicePortMaker devicePorts;  // the port of each pushed device; null: the cast library
    std::string listFilePath;     // empty: tevaro.txt beside the executable
    // Lists the local addresses to offer devices: at start, and again at a local-file push while none was
    // found. Empty: the machine's own (enumerateLocalAddresses).
    std::function<server::LocalAddressList()> localAddresses;
    server::MediaServerOptions mediaServer;
    // The channel check's parallel transfers, time-out per channel and user agent.
    check::CheckOptions check;
    StripOptions strip;  // the transport strip's playback port and poll timing
    // What a pushed source is, for the bridge's choice. Null: the FFmpeg libraries' probe.
    session::SourceProbe probe;
    // Where the window keeps its place and the device last chosen (window_memory.h). Empty: the
    // configuration folder's mivuno folder.
    std::string configFolder;
};

// A channel check under way (check_commands.cpp).
struct CheckSession;

struct WindowParts {
    MainWindowOptions options;

    ui::Window window;
    ui::WindowFonts fonts;
    ui::StaticText deviceNameLabel;
    ui::StaticText addressLabel;
    ui::StaticIcon deviceIcon;
    ui::Button searchButton;
    ui::Button pushButton;
    ui::ListBox deviceList;
    ui::TabControl sourceTabs;
    ui::Edit addressEdit;
    ui::ListView addressList;
    ui::Button checkButton;
    ui::Button removeDeadButton;
    ui::ProgressBar checkProgress;
    ui::SearchBox channelSearch;
    ui::ComboBox groupFilter;
    // The controls of each tab, shown while their tab is in front.
    std::vector<ui::Control> tab0Controls;
    std::vector<ui::Control> tab1Controls;

    std::shared_ptr<const ui::Icon> defaultIcon;
    std::shared_ptr<const ui::Icon> fallbackIcon;
    std::shared_ptr<const ui::Icon> flingIcon;
    std::shared_ptr<const ui::Icon> castReceiverIcon;

    std::shared_ptr<GuiDeviceList> devices;
    std::shared_ptr<GuiRowList> rows;
    std::shared_ptr<GuiFileChooser> chooser;
    std::shared_ptr<GuiIconMaker> icons;
    std::shared_ptr<platform::MessageSink> messages;
    std::shared_ptr<addrlist::ListSaver> saver;
    // The Remove-duplicates worker (it saves through saver).
    std::unique_ptr<addrlist::DedupeWorker> dedupe = std::make_unique<addrlist::DedupeWorker>();
    // Set when the window's end begins: the workers' ports then answer nothing (any thread reads it).
    std::shared_ptr<std::atomic<bool>> closing = std::make_shared<std::atomic<bool>>(false);

    // Shared with the playback sessions that serve a local file or the bridge's stream.
    std::shared_ptr<server::LocalFileOffer> offer;
    // What each renderer plays (its Sink), read once per device for every push of the program's run.
    std::shared_ptr<upnp::SinkStore> sinks = std::make_shared<upnp::SinkStore>();
    // The file of local-file mode as the dialog or the drop gave it: its native path opens it even when code
    // page 936 cannot carry its name. It counts only while addressEdit still holds its ANSI text.
    std::optional<ui::FilePath> localFile;
    std::vector<std::shared_ptr<discovery::DiscoveryRun>> runs;
    // True from a push's start until its push call has ended (the device took Play, or it failed).
    std::shared_ptr<std::atomic<bool>> pushing = std::make_shared<std::atomic<bool>>(false);
    // The head of the address list's M3U8 file (its attributes), loaded, imported, exported and saved with
    // the list. GUI thread.
    addrlist::ListHead listHead;
    // The last push was of a list row: Page Down and Page Up zap to the next and previous row. GUI thread.
    bool zapping = false;
    // The last check started, until the next one starts or the window ends.
    std::shared_ptr<CheckSession> checking;
    // The user was asked whether TLS certificates that cannot be verified are accepted (the answer is then in
    // options.check.insecure); never asked again while the window lasts.
    bool certificatesAsked = false;
    // The folder of the window's own files (options.configFolder or the default), and the device last chosen
    // there. GUI thread.
    std::string configFolder;
    std::optional<RememberedDevice> lastDevice;
    // The window was shown: its place is kept at its end.
    bool shown = false;
    // The transport strip and the playback session it is bound to; its end joins every session's worker.
    std::shared_ptr<TransportStrip> strip = std::make_shared<TransportStrip>();
};

}  // namespace mivuno::app
