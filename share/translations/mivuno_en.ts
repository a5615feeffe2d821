<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>mivuno</name>
    <message>
        <source>投屏设备列表</source>
        <translation>Cast devices</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>推送</source>
        <translation>Push</translation>
    </message>
    <message>
        <source>输入地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>地址列表</source>
        <translation>List</translation>
    </message>
    <message>
        <source>粘贴</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>除重</source>
        <translation>Dedupe</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>本地</source>
        <translation>Local</translation>
    </message>
    <message>
        <source>检测</source>
        <translation>Check</translation>
    </message>
    <message>
        <source>删除失效</source>
        <translation>Drop dead</translation>
    </message>
    <message>
        <source>添加设备</source>
        <translation>Add device</translation>
    </message>
    <message>
        <source>播放</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>静音</source>
        <translation>Mute</translation>
    </message>
    <message>
        <source>频道</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>分组</source>
        <translation>Group</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>搜索频道、分组或拼音首字母</source>
        <translation>Search channel, group or initials</translation>
    </message>
    <message>
        <source>正常</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>失效</source>
        <translation>Dead</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>跳过</source>
        <translation>Skipped</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>已暂停</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>正在播放</source>
        <translation>Playing</translation>
    </message>
    <message>
        <source>正在播放（本机转发）</source>
        <translation>Playing (relayed by this computer)</translation>
    </message>
    <message>
        <source>正在播放（本机转码）</source>
        <translation>Playing (transcoded by this computer)</translation>
    </message>
    <message>
        <source>正在确认播放…</source>
        <translation>Confirming playback…</translation>
    </message>
    <message>
        <source>正在缓冲</source>
        <translation>Buffering</translation>
    </message>
    <message>
        <source>没有媒体</source>
        <translation>No media</translation>
    </message>
    <message>
        <source>未能确认播放</source>
        <translation>Playback not confirmed</translation>
    </message>
    <message>
        <source>推送失败</source>
        <translation>Push failed</translation>
    </message>
    <message>
        <source>地址列表为空</source>
        <translation>The address list is empty</translation>
    </message>
    <message>
        <source>投屏设备列表为空</source>
        <translation>The device list is empty</translation>
    </message>
    <message>
        <source>请选择投屏设备</source>
        <translation>Choose a cast device</translation>
    </message>
    <message>
        <source>没有选定地址</source>
        <translation>No address chosen</translation>
    </message>
    <message>
        <source>无法连接投屏设备</source>
        <translation>Cannot connect to the cast device</translation>
    </message>
    <message>
        <source>设备无响应</source>
        <translation>The device does not answer</translation>
    </message>
    <message>
        <source>设备找不到媒体</source>
        <translation>The device cannot find the media</translation>
    </message>
    <message>
        <source>设备不支持这种格式</source>
        <translation>The device does not support this format</translation>
    </message>
    <message>
        <source>设备无法播放这种格式</source>
        <translation>The device cannot play this format</translation>
    </message>
    <message>
        <source>设备未能播放</source>
        <translation>The device did not play</translation>
    </message>
    <message>
        <source>设备未能播放：设备没有接受这个地址</source>
        <translation>The device did not play: it did not take this address</translation>
    </message>
    <message>
        <source>设备已不认得这次播放，请重新推送</source>
        <translation>The device no longer knows this playback; push again</translation>
    </message>
    <message>
        <source>设备暂时无法执行，可能仍在加载</source>
        <translation>The device cannot do this now; it may still be loading</translation>
    </message>
    <message>
        <source>设备没有取走文件…</source>
        <translation>The device has not fetched the file…</translation>
    </message>
    <message>
        <source>电视无法发送该频道所需的请求头</source>
        <translation>The TV cannot send the request headers this channel needs</translation>
    </message>
    <message>
        <source>本地媒体服务未能启动</source>
        <translation>The local media server did not start</translation>
    </message>
    <message>
        <source>没有可用的本机网络地址</source>
        <translation>No usable local network address</translation>
    </message>
    <message>
        <source>检测未能启动</source>
        <translation>The check did not start</translation>
    </message>
    <message>
        <source>频道无响应</source>
        <translation>The channel does not answer</translation>
    </message>
    <message>
        <source>固定端口</source>
        <translation>Fixed port</translation>
    </message>
    <message>
        <source>端口无效：请输入 1 到 65535 之间的数字</source>
        <translation>Invalid port: enter a number from 1 to 65535</translation>
    </message>
    <message>
        <source>设备地址（IP 或 IP:端口，端口默认为 1900）：</source>
        <translation>Device address (IP or IP:port, port 1900 by default):</translation>
    </message>
    <message>
        <source>设备地址无效：请输入 IP 或 IP:端口，例如 192.168.1.20 或 192.168.1.20:1900</source>
        <translation>Invalid device address: enter IP or IP:port, for example 192.168.1.20 or 192.168.1.20:1900</translation>
    </message>
    <message>
        <source>有频道的证书无法验证（可能是自签名证书）。是否接受这些证书并重新检查？</source>
        <translation>Some channels' certificates cannot be verified (they may be self-signed). Accept them and check again?</translation>
    </message>
    <message>
        <source>找不到文件</source>
        <translation>File not found</translation>
    </message>
</context>
</TS>
