// A WebSocket client the tests drive: node ws_client.js SPEC.json
// SPEC: {"url": "ws://127.0.0.1:PORT", "origin": "https://...", "steps": [...]}
// Steps run in order once the connection is open:
//   {"send": "text"}                      one text frame
//   {"pattern": [size, seed]}             one text frame of the test pattern
//   {"fragments": ["a", "b"]}             one text message split into frames
//   {"ping": true}                        a ping frame
//   {"close": true}                       a Close frame, then wait for the socket to end
//   {"terminate": true}                   drop the socket without a Close frame
// Prints one JSON line: {"opened", "closeCode", "pongs", "error"}.
'use strict';
const fs = require('fs');
const WebSocket = require('ws');

const plan = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const report = { opened: false, closeCode: null, pongs: 0, error: null };
let done = false;
function finish() {
  if (done) return;
  done = true;
  process.stdout.write(JSON.stringify(report) + '\n');
  process.exit(0);
}

// The same bytes the C++ side expects: lowercase letters from the seed.
function pattern(size, seed) {
  const b = Buffer.alloc(size);
  for (let k = 0; k < size; k++) b[k] = 97 + ((k * 31 + seed) % 26);
  return b.toString('latin1');
}

const options = plan.origin ? { origin: plan.origin } : {};
const ws = new WebSocket(plan.url, options);
ws.on('pong', () => report.pongs++);
ws.on('error', (e) => { report.error = String(e.message || e); });
ws.on('close', (code) => { report.closeCode = code; finish(); });
ws.on('open', async () => {
  report.opened = true;
  const send = (data, opts) => new Promise((res, rej) => ws.send(data, opts || {}, (e) => (e ? rej(e) : res())));
  try {
    for (const step of plan.steps || []) {
      if (step.send !== undefined) await send(step.send);
      else if (step.pattern) await send(pattern(step.pattern[0], step.pattern[1]));
      else if (step.fragments) {
        for (let i = 0; i < step.fragments.length; i++)
          await send(step.fragments[i], { fin: i === step.fragments.length - 1 });
      } else if (step.ping) ws.ping();
      else if (step.close) ws.close(1000);
      else if (step.terminate) { ws.terminate(); }
    }
  } catch (e) {
    report.error = String(e.message || e);
  }
});
// Generous: only a hung peer ever gets here.
setTimeout(() => { report.error = report.error || 'timed out'; finish(); }, 60000);
