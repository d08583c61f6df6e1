import { existsSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { BUILD_DIR } from './build'

// A build made with TAVRIN_SANITIZE: CMake writes the list into sanitize.txt in the
// build folder. A plain build has none, and its programs run as they always did.
const marker = join(BUILD_DIR, 'sanitize.txt')
export const SANITIZERS = existsSync(marker) ? readFileSync(marker, 'utf8').trim() : ''

// Any report ends the program. No leak check: WebKit's and Mesa's own allocations are
// still held at exit.
const OPTIONS = {
  ASAN_OPTIONS: 'halt_on_error=1:detect_leaks=0',
  UBSAN_OPTIONS: 'halt_on_error=1:print_stacktrace=1',
}

/** `env` for a program of this build: the sanitizers' options added when it is sanitized (`env`'s own win). */
export function withSanitizerOptions(env: NodeJS.ProcessEnv): NodeJS.ProcessEnv {
  if (!SANITIZERS) return env
  return { ...env, ASAN_OPTIONS: env.ASAN_OPTIONS ?? OPTIONS.ASAN_OPTIONS, UBSAN_OPTIONS: env.UBSAN_OPTIONS ?? OPTIONS.UBSAN_OPTIONS }
}

const REPORT_STARTS = ['ERROR: AddressSanitizer', 'ERROR: LeakSanitizer', 'runtime error:', 'WARNING: ThreadSanitizer']
const QUOTED_LINES = 40

/** The first lines of the first sanitizer report in `stderr`, from the line that starts it. */
export function firstSanitizerReport(stderr: string): string | undefined {
  const lines = stderr.split('\n')
  const first = lines.findIndex((line) => REPORT_STARTS.some((start) => line.includes(start)))
  return first < 0 ? undefined : lines.slice(first, first + QUOTED_LINES).join('\n')
}

/** In a sanitized build, the start of the first report in `stderr`; undefined for a plain build. */
export function sanitizerReport(stderr: string): string | undefined {
  return SANITIZERS ? firstSanitizerReport(stderr) : undefined
}

/**
 * Throws when `stderr` holds a sanitizer report. A report printed on a worker while the
 * main thread is in exit() can be cut short and leave the exit code 0, so the exit code
 * alone does not tell.
 */
export function failOnSanitizerReport(program: string, stderr: string): void {
  const report = sanitizerReport(stderr)
  if (report !== undefined) throw new Error(`${program} printed a sanitizer report:\n${report}`)
}
