// The latency benchmark's script for the real window's page: the files of
// bench/latency/page joined in order, then the call channel's page-side loop.
import { readFileSync } from 'node:fs'
import { join } from 'node:path'

const PARTS = ['common.js', 'app.js', 'image.js', 'node.js', 'project.js', 'bench.js']

export function latencyPageScript(root: string, channelScript: string): string {
  const parts = PARTS.map((name) => readFileSync(join(root, 'bench/latency/page', name), 'utf8'))
  const script = [...parts, channelScript].join('\n')
  // A script that does not parse would only show as a page that never answers.
  try {
    new Function(script)
  } catch (e) {
    throw new Error(`the latency page script does not parse: ${(e as Error).message}`)
  }
  return script
}
