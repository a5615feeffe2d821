// The remote page: the TVs, the channel list and its search, the media files, the controls and what plays,
// all through this server's own API (/api/...). The state follows the TV live over /api/events.
'use strict';

const TEXTS = {
  zh: {
    title: 'Mivuno 遥控', tv: '电视', channels: '频道', files: '文件', more: '更多',
    play: '播放', pause: '暂停', stop: '停止', next: '下一台', previous: '上一台', mute: '静音', unmute: '取消静音',
    search: '搜索：名称、拼音首字母或频道号', allGroups: '全部分组', noDevice: '没有找到电视',
    matched: (n) => `共 ${n} 个频道`, noFiles: '没有可推送的文件', sources: (n) => `${n} 个源`,
    pushing: (name) => `正在推送：${name}`, refused: '未被接受', failed: '请求失败',
    confirmed: '已确认播放', unconfirmed: '未确认', nothing: '未在播放',
    way: { direct: '直连', relay: '转发', transcode: '转码', none: '' },
    verdict: { ok: '可用', dead: '失效', skipped: '未检测', unchecked: '' },
    state: {
      playing: '播放中', paused: '已暂停', stopped: '已停止', pushing: '推送中', failed: '失败', buffering: '缓冲中',
      unresponsive: '设备无响应', asking: '请在电视上允许此设备',
    },
  },
  en: {
    title: 'Mivuno remote', tv: 'TV', channels: 'Channels', files: 'Files', more: 'More',
    play: 'Play', pause: 'Pause', stop: 'Stop', next: 'Next', previous: 'Previous', mute: 'Mute', unmute: 'Unmute',
    search: 'Search: name, pinyin initials or number', allGroups: 'All groups', noDevice: 'No TV found',
    matched: (n) => `${n} channels`, noFiles: 'No files to push', sources: (n) => (n === 1 ? '1 source' : `${n} sources`),
    pushing: (name) => `Pushing: ${name}`, refused: 'Not accepted', failed: 'Request failed',
    confirmed: 'Playing, confirmed', unconfirmed: 'Not confirmed', nothing: 'Nothing playing',
    way: { direct: 'direct', relay: 'relay', transcode: 'transcode', none: '' },
    verdict: { ok: 'ok', dead: 'dead', skipped: 'skipped', unchecked: '' },
    state: {
      playing: 'Playing', paused: 'Paused', stopped: 'Stopped', pushing: 'Pushing', failed: 'Failed',
      buffering: 'Buffering', unresponsive: 'Not answering', asking: 'Allow this device on the TV',
    },
  },
};
const T = TEXTS[document.documentElement.lang] || TEXTS.zh;
const PAGE = 200;

const $ = (id) => document.getElementById(id);
let channelOffset = 0;
let searchTimer = 0;
let channelAsk = 0; // the newest channel request: an older answer that comes after it is dropped
let current = null; // the last state
let seeking = false;

function say(text) { $('message').textContent = text || ''; }

async function api(path, body) {
  const init = body === undefined ? {} : {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
  };
  init.credentials = 'same-origin';
  init.cache = 'no-store';
  const reply = await fetch(path, init);
  if (!reply.ok) throw new Error(String(reply.status));
  return reply.json();
}

function time(ms) {
  if (ms < 0) return '—';
  const s = Math.floor(ms / 1000);
  const h = Math.floor(s / 3600), m = Math.floor((s % 3600) / 60), r = s % 60;
  const two = (n) => String(n).padStart(2, '0');
  return h > 0 ? `${h}:${two(m)}:${two(r)}` : `${m}:${two(r)}`;
}

function element(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

function device() { return $('devices').value; }

async function loadDevices() {
  const answer = await api('/api/devices');
  const select = $('devices');
  const keep = select.value || (current && current.device);
  select.replaceChildren();
  for (const d of answer.devices) {
    const option = element('option', '', `${d.name} (${d.kind})`);
    option.value = d.id;
    select.append(option);
  }
  if (answer.devices.length === 0) {
    const option = element('option', '', T.noDevice);
    option.value = '';
    select.append(option);
  }
  if (keep && answer.devices.some((d) => d.id === keep)) select.value = keep;
}

function channelItem(c) {
  const li = element('li');
  li.dataset.number = String(c.number);
  li.append(element('span', 'number', String(c.number)), element('span', 'name', c.name));
  const meta = element('span', 'meta');
  if (c.group) meta.append(element('div', '', c.group));
  const verdict = T.verdict[c.verdict] || '';
  const detail = [verdict, c.sources > 1 ? T.sources(c.sources) : ''].filter(Boolean).join(' · ');
  if (detail) meta.append(element('div', `verdict-${c.verdict}`, detail));
  li.append(meta);
  li.addEventListener('click', () => push({ channel: c.number }, c.name));
  return li;
}

async function loadChannels(append) {
  if (!append) channelOffset = 0;
  const q = encodeURIComponent($('search').value.trim());
  const group = encodeURIComponent($('group').value);
  const ask = ++channelAsk;
  const answer = await api(`/api/channels?q=${q}&group=${group}&offset=${channelOffset}&limit=${PAGE}`);
  // Answers may come back out of order (one per key typed); only the newest request's answer is shown.
  if (ask !== channelAsk) return;
  const groups = $('group');
  if (groups.options.length !== answer.groups.length + 1) {
    const keep = groups.value;
    groups.replaceChildren(Object.assign(element('option', '', T.allGroups), { value: '' }));
    for (const g of answer.groups) groups.append(Object.assign(element('option', '', g), { value: g }));
    groups.value = answer.groups.includes(keep) ? keep : '';
  }
  const list = $('channels');
  if (!append) list.replaceChildren();
  for (const c of answer.channels) list.append(channelItem(c));
  channelOffset += answer.channels.length;
  $('matched').textContent = T.matched(answer.matched);
  $('more').hidden = channelOffset >= answer.matched;
}

async function loadFiles() {
  const answer = await api('/api/files');
  const list = $('files');
  list.replaceChildren();
  for (const f of answer.files) {
    const li = element('li');
    li.append(element('span', 'name', f.name));
    li.addEventListener('click', () => push({ file: f.name }, f.name));
    list.append(li);
  }
  if (answer.files.length === 0) list.append(element('li', 'small', T.noFiles));
}

async function push(what, name) {
  if (!device()) { say(T.noDevice); return; }
  say(T.pushing(name));
  try {
    const answer = await api('/api/push', Object.assign({ device: device() }, what));
    say(answer.accepted ? '' : answer.message || T.refused);
  } catch (e) {
    say(`${T.failed} (${e.message})`);
  }
}

async function control(command, extra) {
  const target = (current && current.device) || device();
  if (!target) { say(T.noDevice); return; }
  try {
    const answer = await api('/api/control', Object.assign({ device: target, command }, extra || {}));
    if (!answer.accepted) say(answer.message || T.refused);
  } catch (e) {
    say(`${T.failed} (${e.message})`);
  }
}

function showState(s) {
  current = s;
  const playing = s.device !== '';
  $('title').textContent = playing ? (s.channel > 0 ? `${s.channel} ${s.title}` : s.title) : T.nothing;
  $('state').textContent = playing ? (T.state[s.state] || s.state) : '';
  $('state').dataset.state = s.state;
  $('way').textContent = T.way[s.way] || '';
  $('source').textContent = s.source;
  const badge = $('confirmed');
  badge.hidden = !playing;
  badge.textContent = s.confirmed ? T.confirmed : T.unconfirmed;
  badge.classList.toggle('no', !s.confirmed);
  $('position').textContent = time(s.positionMs);
  $('duration').textContent = time(s.durationMs);
  if (!seeking) {
    $('seek').max = String(Math.max(s.durationMs, 0));
    $('seek').value = String(Math.max(s.positionMs, 0));
  }
  $('seek').disabled = s.durationMs <= 0;
  // A volume the TV has not told is not shown as 0.
  $('volume').disabled = s.volume < 0;
  $('volume').value = String(Math.max(s.volume, 0));
  $('volume-value').textContent = s.volume >= 0 ? String(s.volume) : '';
  $('mute').setAttribute('aria-pressed', s.muted ? 'true' : 'false');
  $('mute').textContent = s.muted ? T.unmute : T.mute;
  if (playing && s.device !== device() && [...$('devices').options].some((o) => o.value === s.device)) {
    $('devices').value = s.device;
  }
}

function follow() {
  // EventSource reconnects by itself after a dropped connection.
  const events = new EventSource('/api/events');
  events.addEventListener('state', (e) => showState(JSON.parse(e.data)));
}

function showTab(files) {
  $('tab-channels').classList.toggle('on', !files);
  $('tab-files').classList.toggle('on', files);
  $('channels-view').hidden = files;
  $('files-view').hidden = !files;
  if (files) loadFiles().catch((e) => say(`${T.failed} (${e.message})`));
}

function setUp() {
  // The token now rides in the cookie: take it out of the address bar, the history and any shared link.
  if (location.search) history.replaceState(null, '', '/');
  document.title = T.title;
  for (const e of document.querySelectorAll('[data-text]')) e.textContent = T[e.dataset.text];
  $('search').placeholder = T.search;
  for (const name of ['play', 'pause', 'stop', 'next', 'previous']) {
    $(name).addEventListener('click', () => control(name));
  }
  $('mute').addEventListener('click', () => control('mute', { value: current && current.muted ? 0 : 1 }));
  $('volume').addEventListener('change', () => control('volume', { value: Number($('volume').value) }));
  $('seek').addEventListener('input', () => { seeking = true; $('position').textContent = time(Number($('seek').value)); });
  $('seek').addEventListener('change', () => {
    seeking = false;
    control('seek', { positionMs: Number($('seek').value) });
  });
  $('search').addEventListener('input', () => {
    clearTimeout(searchTimer);
    searchTimer = setTimeout(() => loadChannels(false).catch((e) => say(`${T.failed} (${e.message})`)), 250);
  });
  $('group').addEventListener('change', () => loadChannels(false).catch((e) => say(`${T.failed} (${e.message})`)));
  $('more').addEventListener('click', () => loadChannels(true).catch((e) => say(`${T.failed} (${e.message})`)));
  $('tab-channels').addEventListener('click', () => showTab(false));
  $('tab-files').addEventListener('click', () => showTab(true));
  Promise.all([loadDevices(), loadChannels(false)])
    .then(() => api('/api/state'))
    .then(showState)
    .catch((e) => say(`${T.failed} (${e.message})`))
    .finally(follow);
  // TVs come and go: look again every half minute.
  setInterval(() => loadDevices().catch(() => {}), 30000);
}

setUp();
