import { chmodSync, mkdirSync, mkdtempSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { describe, expect, it, vi } from 'vitest'
import { firstSanitizerReport } from '../e2e/support/sanitizer'

// The window suites' check of a sanitized probe: the report is found in its stderr and
// quoted, also when the probe exits with 0 right after printing it (a report on a worker
// cut short by the main thread's exit), and nothing is asked of a plain build.

const asan = [
  '=================================================================',
  '==4242==ERROR: AddressSanitizer: heap-use-after-free on address 0x6030000 at pc 0x55 bp 0x7ff sp 0x7fe',
  'READ of size 8 at 0x6030000 thread T58',
]

describe('the first sanitizer report in a stderr', () => {
  const stacked = (n: number) => Array.from({ length: n }, (_, i) => `    #${i} 0x55 in frame${i} x.cpp:${i}`)
  it.each([
    { name: 'AddressSanitizer, from its ERROR line', stderr: ['Gtk-Message: hello', ...asan].join('\n'), want: asan.slice(1).join('\n') },
    {
      name: 'LeakSanitizer',
      stderr: '\n==7==ERROR: LeakSanitizer: detected memory leaks\n\nDirect leak of 40 byte(s)',
      want: '==7==ERROR: LeakSanitizer: detected memory leaks\n\nDirect leak of 40 byte(s)',
    },
    {
      name: 'UBSan',
      stderr: 'host/x.cpp:12:5: runtime error: load of null pointer of type int\n    #0 0x55 in f host/x.cpp:12',
      want: 'host/x.cpp:12:5: runtime error: load of null pointer of type int\n    #0 0x55 in f host/x.cpp:12',
    },
    { name: 'ThreadSanitizer', stderr: '==================\nWARNING: ThreadSanitizer: data race (pid=9)', want: 'WARNING: ThreadSanitizer: data race (pid=9)' },
    { name: 'only the first 40 lines', stderr: [...asan, ...stacked(60)].join('\n'), want: [...asan.slice(1), ...stacked(38)].join('\n') },
    { name: 'none in ordinary output', stderr: 'tavrindesk: the page said: error: AddressSanitizer is a word here', want: undefined },
  ])('$name', ({ stderr, want }) => {
    expect(firstSanitizerReport(stderr)).toEqual(want)
  })
})

// A stand-in probe of a build folder: it prints its options, says "loaded", and writes
// $REPORT to stderr either at once, exiting with 0 ($EXIT_AFTER_REPORT), or on SIGTERM.
function fakeBuild(sanitizers: string | undefined): string {
  const dir = mkdtempSync(join(tmpdir(), 'tavrin-fake-build-'))
  mkdirSync(join(dir, 'host'))
  if (sanitizers !== undefined) writeFileSync(join(dir, 'sanitize.txt'), `${sanitizers}\n`)
  const probe = join(dir, 'host', 'tavrindesk-probe')
  writeFileSync(
    probe,
    `#!/bin/bash
trap 'printf "%s\\n" "$REPORT" >&2; exit 0' TERM
echo "options: ASAN_OPTIONS=$ASAN_OPTIONS UBSAN_OPTIONS=$UBSAN_OPTIONS" >&2
echo '{"event":"loaded"}'
if [ -n "$EXIT_AFTER_REPORT" ]; then printf '%s\\n' "$REPORT" >&2; exit 0; fi
while true; do sleep 0.05; done
`,
  )
  chmodSync(probe, 0o755)
  return dir
}

// The support reads the build folder when it is loaded.
async function fixtureOf(build: string) {
  const before = process.env.TAVRIN_BUILD
  process.env.TAVRIN_BUILD = build
  vi.resetModules()
  try {
    return (await import('../e2e/support/probeFixture')).probeFixture
  } finally {
    if (before === undefined) delete process.env.TAVRIN_BUILD
    else process.env.TAVRIN_BUILD = before
  }
}

const sanitized = await fixtureOf(fakeBuild('address,undefined'))
const plain = await fixtureOf(fakeBuild(undefined))

describe('the probe of a sanitized build', () => {
  const probe = sanitized()
  const report = asan.join('\n')

  it('fails exited() on a report cut short by an exit with 0', async () => {
    probe.start('', { env: { ...process.env, REPORT: report, EXIT_AFTER_REPORT: '1' } })
    await expect(probe.exited()).rejects.toThrow(`exit 0) printed a sanitizer report:\n${asan.slice(1).join('\n')}`)
  })

  it('fails stop() on a report printed while it ends', async () => {
    probe.start('', { env: { ...process.env, REPORT: 'x.cpp:1:2: runtime error: load of null pointer' } })
    await probe.next('loaded')
    await expect(probe.stop()).rejects.toThrow('printed a sanitizer report:\nx.cpp:1:2: runtime error: load of null pointer')
  })

  it('gets the options for the window, and a clean end answers its code', async () => {
    const started = probe.start('', { env: { ...process.env, ASAN_OPTIONS: undefined, UBSAN_OPTIONS: undefined, REPORT: '' } })
    await probe.next('loaded')
    expect(await probe.stop()).toBe(0)
    expect((await started.exit).stderr).toContain(
      'options: ASAN_OPTIONS=halt_on_error=1:detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1\n',
    )
  })
})

describe('the probe of a plain build', () => {
  const probe = plain()

  it('is given no options and its stderr is not looked at', async () => {
    const started = probe.start('', { env: { ...process.env, ASAN_OPTIONS: undefined, UBSAN_OPTIONS: undefined, REPORT: asan.join('\n') } })
    await probe.next('loaded')
    expect(await probe.stop()).toBe(0)
    expect((await started.exit).stderr).toContain('options: ASAN_OPTIONS= UBSAN_OPTIONS=\n')
  })
})
