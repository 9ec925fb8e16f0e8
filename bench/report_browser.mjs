// report_browser.mjs: how long Debian's headless Chromium takes to show a
// page, each in a browser of its own with a fresh profile, driven through
// the DevTools protocol on a pipe (no package needed). Run by
// report_browser.sh.
//
//   node report_browser.mjs CHROMIUM SHOT_DIR NAME=FILE...
//
// For each page: the time from the navigation to the load event, and to a
// screenshot of the first screen taken after the layout of the whole page
// (its height is read first, which needs every row laid out), the page's
// height, and the peak proportional memory of the browser's processes,
// sampled every 50 ms. Prints one line a page:
//   page NAME load-ms MS shown-ms MS height PX peak-mb MB shot FILE
// A page not shown within the time limit (BROWSER_LIMIT_SECONDS, default
// 300) prints "page NAME gave-up ...".
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const [chromium, shotDir, ...pages] = process.argv.slice(2);
if (!chromium || !shotDir || pages.length === 0) {
    console.error('usage: node report_browser.mjs CHROMIUM SHOT_DIR NAME=FILE...');
    process.exit(2);
}
const limitMs = 1000 * Number(process.env.BROWSER_LIMIT_SECONDS || 300);

// The processes below pid, pid included.
function processTree(pid) {
    const parents = new Map();
    for (const entry of readdirSync('/proc')) {
        if (!/^\d+$/.test(entry))
            continue;
        try {
            const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
            const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
            parents.set(Number(entry), Number(fields[1]));
        } catch {
            // gone meanwhile
        }
    }
    const tree = new Set([pid]);
    for (let grown = true; grown;) {
        grown = false;
        for (const [child, parent] of parents) {
            if (tree.has(parent) && !tree.has(child)) {
                tree.add(child);
                grown = true;
            }
        }
    }
    return [...tree];
}

function treePssMb(pid) {
    let kb = 0;
    for (const p of processTree(pid)) {
        try {
            const match = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
            if (match)
                kb += Number(match[1]);
        } catch {
            // gone meanwhile
        }
    }
    return kb / 1024;
}

async function showPage(name, file) {
    const profile = mkdtempSync(join(tmpdir(), 'report-browser-profile-'));
    const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync',
        `--user-data-dir=${profile}`, '--remote-debugging-pipe', '--window-size=1280,900', 'about:blank'];
    if (process.getuid() === 0)
        flags.push('--no-sandbox');
    // fd 3: what the browser reads; fd 4: what it writes.
    const browser = spawn(chromium, flags, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    let stderr = '';
    browser.stdio[2].on('data', (d) => { stderr += d; });
    let nextId = 1;
    const waiting = new Map();
    const listeners = [];
    let input = '';
    browser.stdio[4].on('data', (chunk) => {
        input += chunk.toString('utf8');
        let end;
        while ((end = input.indexOf('\0')) >= 0) {
            const message = JSON.parse(input.slice(0, end));
            input = input.slice(end + 1);
            if (message.id && waiting.has(message.id)) {
                const { resolve: done, reject } = waiting.get(message.id);
                waiting.delete(message.id);
                if (message.error)
                    reject(new Error(JSON.stringify(message.error)));
                else
                    done(message.result);
            } else if (message.method) {
                for (const listen of listeners)
                    listen(message);
            }
        }
    });
    const send = (method, params = {}, sessionId = undefined) => new Promise((done, reject) => {
        const id = nextId++;
        waiting.set(id, { resolve: done, reject });
        browser.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + '\0');
    });
    const event = (method, sessionId) => new Promise((done) => {
        listeners.push((message) => {
            if (message.method === method && message.sessionId === sessionId)
                done(message.params);
        });
    });

    let peak = 0;
    const sampler = setInterval(() => { peak = Math.max(peak, treePssMb(browser.pid)); }, 50);
    const timeout = new Promise((_, reject) => setTimeout(() => reject(new Error('time limit')), limitMs));
    const line = { name };
    try {
        const run = (async () => {
            const { targetInfos } = await send('Target.getTargets');
            const target = targetInfos.find((t) => t.type === 'page');
            const { sessionId } = await send('Target.attachToTarget', { targetId: target.targetId, flatten: true });
            await send('Page.enable', {}, sessionId);
            await send('Runtime.enable', {}, sessionId);
            const loaded = event('Page.loadEventFired', sessionId);
            const start = performance.now();
            await send('Page.navigate', { url: pathToFileURL(resolve(file)).href }, sessionId);
            await loaded;
            line.loadMs = performance.now() - start;
            const { result } = await send('Runtime.evaluate', {
                expression: 'document.documentElement.scrollHeight', returnByValue: true }, sessionId);
            line.height = result.value;
            const shot = await send('Page.captureScreenshot', { format: 'png' }, sessionId);
            line.shownMs = performance.now() - start;
            line.shot = join(shotDir, `${name}.png`);
            writeFileSync(line.shot, Buffer.from(shot.data, 'base64'));
        })();
        await Promise.race([run, timeout]);
        peak = Math.max(peak, treePssMb(browser.pid));
        console.log(`page ${name} load-ms ${line.loadMs.toFixed(0)} shown-ms ${line.shownMs.toFixed(0)} `
            + `height ${line.height} peak-mb ${peak.toFixed(0)} shot ${line.shot}`);
    } catch (error) {
        console.log(`page ${name} gave-up after ${(limitMs / 1000).toFixed(0)} s peak-mb ${peak.toFixed(0)} (${error.message})`);
        if (stderr)
            console.error(stderr.slice(-2000));
    } finally {
        clearInterval(sampler);
        // Closed as a user would close it, so it writes nothing into the profile once it is gone.
        const exited = new Promise((done) => {
            if (browser.exitCode !== null || browser.signalCode !== null)
                return done();
            browser.on('exit', done);
        });
        send('Browser.close').catch(() => {});
        const force = setTimeout(() => browser.kill('SIGKILL'), 10000);
        await exited;
        clearTimeout(force);
        rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    }
}

for (const page of pages) {
    const at = page.indexOf('=');
    await showPage(page.slice(0, at), page.slice(at + 1));
}
process.exit(0);
