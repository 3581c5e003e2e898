// The system browser of the desktop login tests: Debian's chromium driven by
// playwright-core. The game runs it as its browser command, with the address to
// open as the last argument:
//
//   node browser_login.js CONFIG.json URL
//
// CONFIG: {"hosts": {"sso.example.test": 4431, ...}  host names sent to 127.0.0.1:port
//          "username": "...", "password": "...",     typed into the identity server's page
//          "report": "path.json"}                    what happened, written at the end
// The address is opened; if the identity server's sign-in form shows, the
// credentials are typed and sent. Then it waits for the relay page to finish
// (its body's data-state "sent" or "error") and reports the page's host, state
// and text. The browser's own WebSocket carries the code to the game.
'use strict';
const fs = require('fs');
const path = require('path');
const { chromium } = require(path.join(__dirname, 'node_modules/playwright-core'));

const config = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const url = process.argv[3];
const report = { url: null, host: null, state: null, text: null, error: null, signedIn: false };

function write() {
  fs.writeFileSync(config.report + '.part', JSON.stringify(report));
  fs.renameSync(config.report + '.part', config.report);
}

(async () => {
  // Every test host goes to its loopback port; nothing else resolves.
  const rules = Object.entries(config.hosts || {})
    .map(([host, port]) => `MAP ${host}:443 127.0.0.1:${port}`)
    .concat(['MAP * ~NOTFOUND', 'EXCLUDE 127.0.0.1'])
    .join(', ');
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [`--host-resolver-rules=${rules}`],
  });
  try {
    // The test hosts' certificates are throw-away ones.
    const context = await browser.newContext({ ignoreHTTPSErrors: true });
    const page = await context.newPage();
    page.setDefaultTimeout(60000);
    await page.goto(url);
    if (await page.locator('#username').count()) {
      await page.fill('#username', config.username);
      await page.fill('#password', config.password);
      await Promise.all([page.waitForNavigation(), page.click('#kc-login')]);
      report.signedIn = true;
    }
    await page.waitForFunction(() => {
      const s = document.body && document.body.getAttribute('data-state');
      return s === 'sent' || s === 'error';
    });
    report.url = page.url();
    report.host = new URL(page.url()).host;
    report.state = await page.getAttribute('body', 'data-state');
    report.text = await page.innerText('body');
  } catch (e) {
    report.error = String((e && e.message) || e);
  } finally {
    await browser.close();
    write();
  }
})();
