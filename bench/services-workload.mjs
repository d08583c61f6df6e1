import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'

// The page side of bench/services.sh, the same on both roads (the real window
// and Chromium through the test front): SQL, then a program's output streamed
// into the page. `b` is the bridge object; the result is a plain object.
export async function workload(b, { inserts, rows, cwd }) {
  const out = {}
  let t = performance.now()
  for (let i = 0; i < 200; i++) await b.invoke('plugin:app|version')
  out.roundtrip_ms = (performance.now() - t) / 200

  const db = await b.invoke('plugin:sql|load', { db: 'sqlite:bench.db' })
  const run = (query, values = []) => b.invoke('plugin:sql|execute', { db, query, values })
  await run('CREATE TABLE IF NOT EXISTS single (id INTEGER PRIMARY KEY, name TEXT, n INTEGER)')
  await run('CREATE TABLE IF NOT EXISTS wide (id INTEGER PRIMARY KEY, name TEXT, n INTEGER)')
  for (let i = 0; i < rows; i += 500) {
    const chunk = Math.min(500, rows - i)
    const values = []
    for (let k = 0; k < chunk; k++) values.push('设备-' + (i + k), i + k)
    await run('INSERT INTO wide (name, n) VALUES ' + Array(chunk).fill('(?, ?)').join(', '), values)
  }
  t = performance.now()
  for (let i = 0; i < inserts; i++) await run('INSERT INTO single (name, n) VALUES (?, ?)', ['设备-' + i, i])
  out.insert_ms = performance.now() - t
  t = performance.now()
  out.select_rows = (await b.invoke('plugin:sql|select', { db, query: 'SELECT * FROM wide', values: [] })).length
  out.select_ms = performance.now() - t

  // The fixture's build script prints the lines; npm's own lines around them are not counted,
  // and the time runs from the first printed line to the last.
  let count = 0
  let first = 0
  let last = 0
  out.shell_exit_code = await new Promise((resolve, reject) => {
    const ch = new b.EventChannel((m) => {
      if (m.event === 'Stdout' && m.payload.startsWith('line ')) {
        last = performance.now()
        if (count++ === 0) first = last
      }
      if (m.event === 'Terminated') resolve(m.payload.code)
      if (m.event === 'Error') reject(new Error(m.payload))
    })
    b.invoke('plugin:shell|spawn', {
      program: 'exec-ps',
      args: ['-NoProfile', '-NonInteractive', '-Command', 'npm run build'],
      options: { cwd },
      onEvent: ch,
    }).catch(reject)
  })
  out.shell_lines_received = count
  out.shell_ms = last - first
  return out
}

// Memory under load: `programs` runs of the fixture's `npm run build` at once,
// each channel's lines counted and checked against their numbers.
export async function streams(b, { cwd, programs }) {
  const t = performance.now()
  const runs = await Promise.all(
    Array.from({ length: programs }, () => new Promise((resolve, reject) => {
      let count = 0
      let bad = 0
      const ch = new b.EventChannel((m) => {
        if (m.event === 'Stdout' && m.payload.startsWith('line ')) {
          count++
          if (m.payload !== 'line ' + count + '\n') bad++
        } else if (m.event === 'Terminated') resolve({ count, bad, code: m.payload.code })
        else if (m.event === 'Error') reject(new Error(m.payload))
      })
      b.invoke('plugin:shell|spawn', {
        program: 'exec-ps',
        args: ['-NoProfile', '-NonInteractive', '-Command', 'npm run build'],
        options: { cwd },
        onEvent: ch,
      }).catch(reject)
    })),
  )
  const ms = performance.now() - t
  const lines = runs.reduce((n, r) => n + r.count, 0)
  return {
    lines,
    out_of_order: runs.reduce((n, r) => n + r.bad, 0),
    failed_runs: runs.filter((r) => r.code !== 0).length,
    ms,
    lines_per_s: Math.round(lines / (ms / 1000)),
  }
}

// A folder whose `npm run build` prints `lines` lines ("line 1" …) as fast as node can.
export function spawnFixture(dir, lines) {
  mkdirSync(dir, { recursive: true })
  writeFileSync(join(dir, 'package.json'), JSON.stringify({ name: 'bench-lines', version: '1.0.0', private: true, scripts: { build: 'node print.js' } }))
  writeFileSync(
    join(dir, 'print.js'),
    `const n = ${Number(lines)}; let s = ''; for (let i = 1; i <= n; i++) { s += 'line ' + i + '\\n'; if (s.length > 65536) { process.stdout.write(s); s = '' } } process.stdout.write(s)\n`,
  )
  return dir
}
