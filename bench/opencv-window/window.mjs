// Runs the heartbeat page script in the real window (the probe host) RUNS
// times and prints one JSON line per run.
import { spawn } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { createInterface } from 'node:readline'

const [probe, runsText = '5'] = process.argv.slice(2)
const heartbeat = readFileSync(new URL('./heartbeat.js', import.meta.url), 'utf8')
const script = `(function () {
  if (location.protocol !== 'tavrin:') return
  const report = (result) => window.__TAVRIN_BRIDGE__.invoke('probe_report', result)
${heartbeat}
})();
`

function runOnce() {
  const dir = mkdtempSync(join(tmpdir(), 'tavrin-cvbench-'))
  const file = join(dir, 'probe.js')
  writeFileSync(file, script)
  return new Promise((resolve, reject) => {
    const child = spawn(probe, ['--script', file], {
      env: { ...process.env, XDG_CONFIG_HOME: dir },
      stdio: ['ignore', 'pipe', 'pipe'],
    })
    let stderr = ''
    let reported = false
    child.stderr.on('data', (d) => (stderr += d))
    const timer = setTimeout(() => {
      child.kill('SIGKILL')
      reject(new Error(`no report from the window within 90 s: ${stderr.slice(-2000)}`))
    }, 90_000)
    createInterface({ input: child.stdout }).on('line', (line) => {
      const event = JSON.parse(line)
      if (event.event !== 'report') return
      reported = true
      clearTimeout(timer)
      child.once('exit', () => {
        rmSync(dir, { recursive: true, force: true })
        resolve(event.data)
      })
      child.kill('SIGTERM')
    })
    child.once('exit', (code) => {
      if (reported) return
      clearTimeout(timer)
      reject(new Error(`the window ended (${code}) before its report: ${stderr.slice(-2000)}`))
    })
  })
}

for (let i = 0; i < Number(runsText); i++) console.log(JSON.stringify(await runOnce()))
