import { chmodSync, mkdtempSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'

// "exec-ps" runs only the project manager's npm, apk-packer and Start-Process
// forms. Suites that test the shell service itself put this npm first on the
// front's PATH: "install A B" prints each argument on a line, "run build" echoes
// its standard input until it closes, "view X version R" prints X.
const SCRIPT = `#!/bin/sh
case "$1" in
  install) shift; for a in "$@"; do printf '%s\\n' "$a"; done ;;
  run) exec cat ;;
  view) printf '%s' "$2" ;;
  *) echo "fake npm: $*" >&2; exit 2 ;;
esac
`

/** A folder holding the fake npm; put it first on PATH. */
export function fakeNpmFolder(): string {
  const dir = mkdtempSync(join(tmpdir(), 'tavrin-fake-npm-'))
  writeFileSync(join(dir, 'npm'), SCRIPT)
  chmodSync(join(dir, 'npm'), 0o755)
  return dir
}

export const withFakeNpm = () => ({ PATH: `${fakeNpmFolder()}:${process.env.PATH}` })
