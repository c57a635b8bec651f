'use strict';
// The owner's pages: the board live over a WebSocket, today and the month
// from the server's reads. Read-only: nothing here changes the desk.
(function () {
  const stateNames = { ready: '완료', dayUse: '대실', overnight: '숙박', cleaning: '청소',
                       vacated: '퇴실', guestOut: '외출' };
  const kindNames = { dayUse: '대실', overnight: '숙박' };
  const $ = (id) => document.getElementById(id);
  const view = (location.pathname.replace('/', '') || 'board');
  const won = (n) => Number(n || 0).toLocaleString('ko-KR');
  // For the benchmarks: when each state reached the page.
  const measured = window.tavolenMeasured = { sequence: '', latencies: [] };

  document.querySelectorAll('nav a').forEach((a) => {
    if (a.dataset.view === view) a.classList.add('on');
  });
  const section = $('view-' + view);
  if (section) section.classList.add('on');

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // The trail of desk actions comes as the desk wrote it, its particulars as JSON: here they
  // become words. A value the page does not know is shown as it is.
  const whereNames = { desk: '데스크에서', web: '웹에서' };
  const detailWords = {
    idle: (v) => (v ? '자리 비움으로 자동 해제' : ''),
    where: (v) => whereNames[v] || v,
    count: (v) => '틀린 암호 ' + v + '회',
    directory: (v) => '복사한 곳 ' + v,
    lastAlive: (v) => '마지막 동작 ' + v,
    downMinutes: (v) => '멈춰 있던 시간 ' + v + '분',
    room: (v) => roomText(v),
    reset: (v) => roomText(v) + ' 초기화',
    call: (v) => '모닝콜 ' + v,
    account: (v) => '계정 ' + v,
    accounts: (v) => (listText(v) ? '계정 ' + listText(v) : ''),
    addresses: (v) => (listText(v) ? '주소 ' + listText(v) : ''),
    limited: (v) => '제한 ' + v + '곳',
    held: (v) => (v ? '막은 시도 ' + v + '회' : ''),
    method: (v) => '확인 방법 ' + v,
    birthYear: (v) => v + '년생',
    stay: (v) => '입실 ' + stampText(v),
  };
  function stampText(t) {
    t = String(t);
    return /^\d{12}/.test(t) ? t.slice(4, 6) + '-' + t.slice(6, 8) + ' ' + t.slice(8, 10) + ':' + t.slice(10, 12)
                             : t;
  }
  // A slot without a room is named "호수", not "호수호".
  function roomText(v) { return /^\d+$/.test(String(v)) ? v + '호' : valueText(v); }
  function listText(v) { return Array.isArray(v) ? v.map(valueText).join(', ') : valueText(v); }
  function valueText(v) {
    if (v === null || v === undefined || v === '') return '(없음)';
    return typeof v === 'object' ? JSON.stringify(v) : String(v);
  }
  function detailText(d) {
    if (!d || typeof d !== 'object' || Array.isArray(d)) return valueText(d);
    const parts = [];
    if ('key' in d || 'section' in d) {
      parts.push('[' + (d.section || '') + '] ' + (d.key || '') + ': ' + valueText(d.old) + ' → ' +
                 valueText(d.new));
    }
    if (Array.isArray(d.rows)) {
      parts.push(d.rows.length + '건: ' + d.rows.map((r) => roomText(r.roomNum) + ' ' + (r.Action || '') +
        ' ' + won(r.Cash) + '원 (' + stampText(r.IDateTime || '') + ')').join(', '));
    }
    // Where and which room first; the rest in the order they come.
    const first = ['where', 'room', 'reset', 'account'];
    const keys = Object.keys(d).sort((a, b) =>
      (first.includes(b) ? 1 : 0) - (first.includes(a) ? 1 : 0) || first.indexOf(a) - first.indexOf(b));
    for (const k of keys) {
      const v = d[k];
      if (['section', 'key', 'old', 'new', 'rows'].includes(k)) continue;
      const word = detailWords[k] ? detailWords[k](v) : k + ' ' + valueText(v);
      if (word) parts.push(word);
    }
    return parts.join(' · ');
  }
  function showTrail() {
    document.querySelectorAll('table.trail td:last-child').forEach((td) => {
      const raw = td.textContent.trim();
      if (!raw) return;
      let text;
      try { text = detailText(JSON.parse(raw)); } catch (e) { return; }  // shown as it came
      td.title = raw;
      td.textContent = text;
    });
  }
  if (view === 'trail') { showTrail(); return; }

  function elapsedText(m) {
    return Math.floor(m / 60) + ':' + String(m % 60).padStart(2, '0');
  }

  const panels = new Map();
  function roomPanel(r) {
    let p = panels.get(r.slot);
    if (!p) {
      p = { box: el('div', 'room'), no: el('span'), door: el('span', 'door'), state: el('span', 'state'),
            kind: el('div', 'line'), since: el('div', 'line'), call: el('div', 'line call'),
            idCheck: el('div', 'line idcheck') };
      const head = el('div', 'no');
      head.append(p.no, p.door);
      p.box.append(head, p.state, p.kind, p.since, p.call, p.idCheck);
      p.box.id = 'room-' + r.slot;
      panels.set(r.slot, p);
    }
    return p;
  }

  function setText(e, t) { if (e.textContent !== t) e.textContent = t; }

  function showRooms(rooms) {
    const box = $('rooms');
    const seen = new Set();
    let dayUse = 0, overnight = 0;
    rooms.forEach((r, i) => {
      const p = roomPanel(r);
      seen.add(r.slot);
      if (box.children[i] !== p.box) box.insertBefore(p.box, box.children[i] || null);
      setText(p.no, r.number + '호');
      setText(p.door, r.door ? '문열림' : '');
      setText(p.state, stateNames[r.state] || r.state);
      p.state.dataset.state = r.state;
      p.state.style.background = r.back;
      p.state.style.color = r.fore;
      setText(p.kind, '종류 ' + (kindNames[r.kind] || r.kind) + (r.checkout ? '  퇴실 ' + r.checkout : ''));
      setText(p.since, r.start ? r.start.slice(11) + ' 입실 · ' + elapsedText(r.elapsed) : '');
      setText(p.call, r.call ? '모닝콜 ' + r.call.slice(5) : '');
      setText(p.idCheck, r.idCheck ? '신분 미확인' : '');
      if (r.state !== 'ready') { if (r.kind === 'overnight') overnight++; else dayUse++; }
    });
    for (const [slot, p] of panels) if (!seen.has(slot)) { p.box.remove(); panels.delete(slot); }
    setText($('counts'), '대실 ' + dayUse + '  숙박 ' + overnight + '  (' + rooms.length + '실)');
  }

  function showLog(lines) {
    const list = $('logLines');
    if (!lines.length) { list.replaceChildren(el('li', 'empty', '기록이 없습니다.')); return; }
    list.replaceChildren(...lines.slice().reverse().map((l) => {
      const li = el('li', '', l.text);
      li.style.color = l.color;
      return li;
    }));
  }

  function showStatus(s) {
    setText($('business'), s.business || 'Tavolen');
    const link = $('link');
    link.className = 'link ' + (s.controller.connected ? 'up' : 'down');
    setText(link, '컨트롤러 ' + (s.controller.connected ? '연결됨' : '끊김') +
            (s.controller.port ? ' (' + s.controller.port + ')' : ''));
    setText($('lastReport'), '마지막 신호 ' + (s.controller.lastReport || '없음'));
    const central = $('central');
    central.hidden = !s.central;
    central.className = 'link ' + (s.central && s.central.healthy ? 'up' : 'down');
    setText(central, s.central ? s.central.text : '');
    const warning = $('warning');
    warning.hidden = !s.storageWarning;
    setText(warning, s.storageWarning || '');
  }

  function apply(s) {
    showStatus(s);
    showRooms(s.rooms);
    showLog(s.log);
    measured.sequence = s.sequence;
    if (s.takenAt) {
      measured.latencies.push([s.sequence, Date.now() - s.takenAt]);
      if (measured.latencies.length > 20000) measured.latencies.shift();
    }
    document.body.dataset.sequence = s.sequence;
  }

  // The live link. A page outlives the desk's restarts: when the socket drops it tries again,
  // waiting longer each time (1 s doubling to 30 s), and asks first whether its session still
  // holds, so that a desk that has forgotten it (a restart ends every session) sends the page to
  // the sign-in instead of being asked for a socket it must refuse. Meanwhile the board is shown
  // faded, as what it was, not as what it is.
  const retry = { delay: 1000, timer: 0, socket: null };
  const kLongestWait = 30000;

  function showLive(text, off) {
    const live = $('live');
    live.className = off ? 'live off' : 'live';
    setText(live, text);
    document.body.classList.toggle('stale', off);
  }

  function signInAgain() { location.replace('/login?e=ended'); }

  function connect() {
    const ws = retry.socket =
      new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/ws');
    ws.onopen = () => { retry.delay = 1000; showLive('실시간', false); };
    ws.onmessage = (m) => { try { apply(JSON.parse(m.data)); } catch (e) { console.error(e); } };
    ws.onclose = (e) => {
      retry.socket = null;
      // The desk closes a signed-out page's socket as a breach of policy.
      if (e.code === 1008) { signInAgain(); return; }
      // A newer page of the same session or account took this one's place: it stays as it is.
      if (e.code === 4001) { showLive('다른 창에서 열림', true); return; }
      later();
    };
  }

  function later() {
    const wait = retry.delay;
    retry.delay = Math.min(retry.delay * 2, kLongestWait);
    showLive('연결 끊김 · ' + Math.round(wait / 1000) + '초 뒤 다시 연결', true);
    clearTimeout(retry.timer);
    retry.timer = setTimeout(tryAgain, wait);
  }

  async function tryAgain() {
    retry.timer = 0;
    showLive('다시 연결 중', true);
    let answer;
    try {
      answer = await fetch('/api/me', { credentials: 'same-origin', cache: 'no-store' });
    } catch (e) {
      later();  // the desk does not answer (yet)
      return;
    }
    if (answer.status === 401) { signInAgain(); return; }
    if (!answer.ok) { later(); return; }
    connect();
  }

  // A phone woken up or back on the network tries at once.
  function soon() {
    if (!retry.timer || document.hidden) return;
    clearTimeout(retry.timer);
    retry.delay = 1000;
    tryAgain();
  }
  document.addEventListener('visibilitychange', soon);
  window.addEventListener('online', soon);

  async function getJson(url) {
    const r = await fetch(url, { credentials: 'same-origin' });
    if (r.status === 401) { signInAgain(); throw new Error('signed out'); }
    const j = await r.json();
    if (!r.ok) throw new Error(j.error || r.status);
    return j;
  }

  function sums(box, items) {
    box.replaceChildren(...items.map(([label, value]) => {
      const d = el('div', '', label);
      d.append(el('b', '', value));
      return d;
    }));
  }

  function row(cells) {
    const tr = el('tr');
    cells.forEach(([text, cls]) => tr.append(el('td', cls || '', text)));
    return tr;
  }

  async function showToday() {
    try {
      const t = await getJson('/api/today');
      setText($('todayTitle'), '일합계 ' + t.from + ' ~ ' + t.to);
      sums($('todaySums'), [['대실', won(t.dayUseSum)], ['숙박', won(t.overnightSum)],
        ['합계', won(t.total)], ['취소 ' + t.cancelledCount + '건', won(t.cancelledSum)],
        ['교체 ' + t.movedCount + '건', won(t.movedSum)], ['회전율', t.turnover]]);
      $('todaySums').dataset.total = t.total;
      setText($('todayFigures'), t.figures);
      $('dayXlsx').href = '/download/day.xlsx?date=' + t.reportDate;
      $('dayPdf').href = '/download/day.pdf?date=' + t.reportDate;
      $('changes').tBodies[0].replaceChildren(...t.changes.map((c) => row([[c.time], [c.room + '호'],
        [c.action], [c.source === 'controller' ? '컨트롤러' : '카운터']])));
      $('stays').tBodies[0].replaceChildren(...t.stays.map((s) => row([[s.room + '호'], [s.start.slice(5)],
        [s.end ? s.end.slice(5) + (s.note ? ' ' + s.note : '') : ''],
        [s.action === '대실' ? won(s.cash) : '0', 'n day'], [s.action === '대실' ? '0' : won(s.cash), 'n night']])));
    } catch (e) { setText($('todayFigures'), '읽을 수 없습니다: ' + e.message); }
  }

  async function showMonth(which) {
    try {
      const m = await getJson('/api/month' + (which ? '?m=' + encodeURIComponent(which) : ''));
      const box = $('monthBox');
      box.replaceChildren(...m.months.map((t) => { const o = el('option', '', t); o.value = t; return o; }));
      box.value = m.month;
      sums($('monthSums'), [['대실', won(m.dayUseSum)], ['숙박', won(m.overnightSum)], ['총합', won(m.total)]]);
      $('monthSums').dataset.total = m.total;
      const top = Math.max(1, ...m.days.map((d) => d[1] + d[2]));
      $('chart').replaceChildren(...m.days.map((d) => {
        const bar = el('div', 'bar');
        bar.title = d[0] + '일 ' + won(d[1] + d[2]);
        const day = el('i', 'd'); day.style.height = (d[1] / top * 170) + 'px';
        const night = el('i', 's'); night.style.height = (d[2] / top * 170) + 'px';
        bar.append(day, night);
        return bar;
      }));
      $('days').tBodies[0].replaceChildren(...m.days.map((d) => row([[d[0] + '일'],
        [won(d[1]), 'n day'], [won(d[2]), 'n night'], [won(d[1] + d[2]), 'n']])),
        row([['총합'], [won(m.dayUseSum), 'n day'], [won(m.overnightSum), 'n night'], [won(m.total), 'n']]));
      $('monthXlsx').href = '/download/month.xlsx?m=' + m.reportMonth;
      $('monthPdf').href = '/download/month.pdf?m=' + m.reportMonth;
    } catch (e) { setText($('monthSums'), '읽을 수 없습니다: ' + e.message); }
  }

  connect();
  // An account that only reads is offered no downloads.
  if (view === 'today' || view === 'month') {
    getJson('/api/me').then((me) => {
      if (!me.downloads) document.querySelectorAll('.downloads').forEach((p) => { p.hidden = true; });
    }).catch(() => {});
  }
  if (view === 'today') { showToday(); setInterval(showToday, 30000); }
  if (view === 'month') {
    showMonth('');
    $('monthBox').addEventListener('change', (e) => showMonth(e.target.value));
  }
}());
