// A bare page for the host-client suite: the page-side clients, the SDK loader
// and OpenCV's readiness wait, exposed on window.hostPage for the test to drive.
import { createChannel } from '../../../ui/host/bridge.ts'
import * as dialog from '../../../ui/host/dialog.ts'
import * as fs from '../../../ui/host/fs.ts'
import { ShellCommand } from '../../../ui/host/shell.ts'
import { SqlDatabase } from '../../../ui/host/sql.ts'
import { loadSdkModule } from '../../../ui/sdkModule.ts'
import { addOpenCvScript } from '../../../ui/opencvScript.ts'
import { waitForOpenCv } from '../../../sdk/image/opencv.ts'

declare global {
  interface Window {
    hostPage: typeof hostPage
  }
}

/** Runs a program to its end through spawn; answers every event in arrival order (output may come before the pid). */
function spawnEvents(args: string[], input?: string, kill = false): Promise<{ pid: string; events: unknown[] }> {
  let pid = 'none'
  const events: unknown[] = []
  const command = ShellCommand.create('exec-ps', ['-NoProfile', '-NonInteractive', '-Command', ...args])
  command.stdout.on('data', (line) => events.push(['stdout', line]))
  command.stderr.on('data', (line) => events.push(['stderr', line]))
  command.on('error', (text) => events.push(['error', text]))
  return new Promise((resolve, reject) => {
    let started: Promise<unknown> = Promise.resolve()
    command.on('close', (exit) => {
      events.push(['close', exit])
      // A quick program can end before the host has answered its pid.
      void started.then(() => resolve({ pid, events }))
    })
    started = command.spawn().then(async (child) => {
      pid = typeof child.pid
      if (input !== undefined) await child.write(input)
      if (kill) {
        // The program has echoed the input when its line arrives.
        while (!events.some((e) => (e as unknown[])[0] === 'stdout')) await new Promise((r) => setTimeout(r, 20))
        await child.kill()
      }
    }, reject)
  })
}

/** Opens a channel that the front fills and then drops; answers the messages and what a late one meets. */
async function channelEnd(count: number): Promise<{ seen: number[]; lateDelivered: boolean }> {
  const seen: number[] = []
  let all!: () => void
  const done = new Promise<void>((resolve) => (all = resolve))
  const channel = createChannel<{ n: number }>((m) => {
    seen.push(m.n)
    if (seen.length === count) all()
  })
  const bridge = (
    window as unknown as {
      __TAVRIN_BRIDGE__: { invoke: Function; runCallback(id: number, data: unknown): void; unregisterCallback(id: number): void }
    }
  ).__TAVRIN_BRIDGE__
  // The end marker comes after the last message; the channel lets go once it has it.
  const unregister = bridge.unregisterCallback
  const ended = new Promise<void>((resolve) => {
    bridge.unregisterCallback = (id: number) => {
      unregister(id)
      if (id === channel.id) resolve()
    }
  })
  await bridge.invoke('front_stream', { onEvent: channel, sizes: Array(count).fill(10) })
  await done
  await ended
  bridge.unregisterCallback = unregister
  const before = seen.length
  bridge.runCallback(channel.id, { message: { n: 99 }, index: count })
  return { seen, lateDelivered: seen.length > before }
}

const hostPage = { SqlDatabase, fs, dialog, ShellCommand, spawnEvents, channelEnd, loadSdkModule, addOpenCvScript, waitForOpenCv }
window.hostPage = hostPage
