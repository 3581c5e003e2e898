// The Node side of the WebSocket measure.
//   node ws_peer.js client URL COUNT SIZE   sends COUNT text frames of SIZE bytes, then closes
//   node ws_peer.js server COUNT            a ws server on 127.0.0.1 (prints "port N"); once
//                                           COUNT messages have arrived prints "ms T", the time
//                                           from the connection to the last message, and exits
'use strict';
const path = require('path');
const WebSocket = require(path.join(__dirname, '../tests/peers/node_modules/ws'));

const [mode, ...args] = process.argv.slice(2);
if (mode === 'client') {
  const [url, count, size] = [args[0], Number(args[1]), Number(args[2])];
  const text = 'x'.repeat(size);
  // A zero masking key spares the sender its masking pass, so the receiver is
  // what limits the rate; both receivers still unmask.
  const ws = new WebSocket(url, { generateMask: (mask) => mask.fill(0) });
  ws.on('open', () => {
    let sent = 0;
    const more = () => {
      // Keep the socket's buffer bounded; the measure is the receiver's rate.
      while (sent < count && ws.bufferedAmount < 4 * 1024 * 1024) { ws.send(text); sent++; }
      if (sent < count) setImmediate(more);
      else ws.close(1000);
    };
    more();
  });
  ws.on('close', () => process.exit(0));
  ws.on('error', (e) => { console.error(String(e)); process.exit(1); });
} else if (mode === 'server') {
  const count = Number(args[0]);
  const wss = new WebSocket.WebSocketServer({ host: '127.0.0.1', port: 0, maxPayload: 1 << 20 });
  wss.on('listening', () => console.log('port ' + wss.address().port));
  wss.on('connection', (ws) => {
    const t0 = process.hrtime.bigint();
    let got = 0;
    ws.on('message', (data, isBinary) => {
      if (!isBinary) data.toString('utf8');  // what a listener would get
      if (++got === count) {
        console.log('ms ' + Number(process.hrtime.bigint() - t0) / 1e6);
        process.exit(0);
      }
    });
  });
}
