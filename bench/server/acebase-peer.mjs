// The benchmark peer: acebase-server (npm, installed in this folder only) driven with the same
// writes and watches as kestrova-bench-load drives kestrova-server.
//   node acebase-peer.mjs server PORT DIR
//   node acebase-peer.mjs load PORT streams|fanout|writes WATCHERS WRITES CLIENTS SECONDS SERVER_PID
// `load` prints one JSON object like kestrova-bench-load.
import { readFileSync } from 'node:fs';

const [mode, port, ...rest] = process.argv.slice(2);
const nowNs = () => process.hrtime.bigint();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function percentileMs(values, p) {
  if (values.length === 0) return -1;
  const sorted = [...values].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  return Number(sorted[Math.round(p * (sorted.length - 1))]) / 1e6;
}

function rssMb(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const line = status.split('\n').find((l) => l.startsWith('VmRSS:'));
  return parseInt(line.slice(6), 10) / 1024;
}

if (mode === 'server') {
  const { AceBaseServer } = await import('acebase-server');
  const server = new AceBaseServer('bench', {
    host: '127.0.0.1', port: Number(port), path: rest[0], logLevel: 'error',
    authentication: { enabled: false },
  });
  await server.ready();
  console.log('ready');
} else {
  const { AceBaseClient } = await import('acebase-client');
  const [scenario, watchersArg, writesArg, clientsArg, secondsArg, serverPid] = rest;
  const watchers = Number(watchersArg), writes = Number(writesArg);
  const clients = Number(clientsArg), seconds = Number(secondsArg);
  const connect = async () => {
    const db = new AceBaseClient({ host: '127.0.0.1', port: Number(port), dbname: 'bench', https: false, logLevel: 'error', cache: { enabled: false } });
    await db.ready();
    return db;
  };
  let result;
  if (scenario === 'writes') {
    const dbs = await Promise.all(Array.from({ length: clients }, connect));
    let acknowledged = 0, stop = false;
    const latencies = [];
    const loops = dbs.map(async (db, c) => {
      for (let i = 0; !stop; i++) {
        const sent = nowNs();
        await db.ref(`w/c${c}/k${i % 1000}`).set({ v: i, text: 'Milk;Market;1;null;Dairy' });
        latencies.push(nowNs() - sent);
        acknowledged++;
      }
    });
    const before = acknowledged, start = nowNs();
    await sleep(seconds * 1000);
    const done = acknowledged - before, elapsed = Number(nowNs() - start) / 1e9;
    stop = true;
    await Promise.all(loops);
    result = { target: 'acebase', scenario, clients, seconds: elapsed, acknowledged: done,
      writes_per_second: done / elapsed, ack_p50_ms: percentileMs(latencies, 0.5), ack_p99_ms: percentileMs(latencies, 0.99) };
  } else {
    // Watchers are spread over `clients` connections (one socket per client).
    const fanout = scenario === 'fanout';
    const nodeOf = (i) => (fanout ? 'fan' : `s/${i}`);
    const started = nowNs();
    const dbs = [];
    for (let c = 0; c < clients; c += 50) {
      dbs.push(...(await Promise.all(Array.from({ length: Math.min(50, clients - c) }, connect))));
    }
    const latencies = [];
    const perWrite = new Map();
    let delivered = 0;
    const subscriptions = [];
    const active = [];
    let failedSubscriptions = 0;
    for (let i = 0; i < watchers; i++) {
      const db = dbs[i % dbs.length];
      subscriptions.push(db.ref(nodeOf(i)).on('value').subscribe((snap) => {
        const v = snap.val();
        if (!v || v.t === undefined) return;
        const latency = nowNs() - BigInt(v.t);
        latencies.push(latency);
        const list = perWrite.get(v.t) ?? [];
        list.push(latency);
        perWrite.set(v.t, list);
        delivered++;
      }));
      // Subscribing thousands at once makes the server drop some; wait for each batch and
      // write only to nodes whose subscription the server confirmed.
      if (i % 100 === 99 || i === watchers - 1) {
        const from = subscriptions.length - (i % 100) - 1;
        await Promise.all(subscriptions.slice(from).map((s, k) =>
          s.activated().then(() => active.push(from + k), () => { failedSubscriptions++; })));
      }
    }
    const openSeconds = Number(nowNs() - started) / 1e9;
    await sleep(1000);
    const rss = rssMb(Number(serverPid));
    const writer = await connect();
    let expected = 0, seed = 12345;
    for (let k = 0; k < writes; k++) {
      seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
      const target = fanout ? 0 : active[(seed >>> 8) % active.length];
      await writer.ref(nodeOf(target)).set({ t: nowNs().toString() });
      expected += fanout ? active.length : 1;
      const deadline = Date.now() + 5000;
      while (delivered < expected && Date.now() < deadline) await sleep(0);
      if (delivered < expected) { console.error(`write ${k} not delivered everywhere within 5 s`); expected = delivered; }
    }
    result = { target: 'acebase', scenario, watchers, active_watchers: active.length, failed_subscriptions: failedSubscriptions, connections: dbs.length, writes, open_seconds: openSeconds,
      server_rss_mb: rss, deliveries: latencies.length, p50_ms: percentileMs(latencies, 0.5),
      p99_ms: percentileMs(latencies, 0.99), max_ms: percentileMs(latencies, 1) };
    if (fanout) {
      const all = [...perWrite.values()].filter((l) => l.length >= active.length).map((l) => l.reduce((a, b) => (a > b ? a : b)));
      result.all_reached_p50_ms = percentileMs(all, 0.5);
      result.all_reached_p99_ms = percentileMs(all, 0.99);
    }
  }
  console.log(JSON.stringify(result));
  process.exit(0);
}
