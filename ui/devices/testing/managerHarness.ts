import * as sdk from '@sdk/index.ts'
import { Logger } from '@ui/shell/log/logger'
import { CoreDeviceManager, type DeviceManagerOptions } from '../deviceManager'
import type { DeviceRow } from '../deviceTable'
import { FakeNetwork } from './fakePhone'
import { FakeSql } from './fakeSql'
import { ManualClock, flush } from './manualClock'

const quiet = { log: () => {}, warn: () => {}, error: () => {} }

export interface Harness {
  clock: ManualClock
  net: FakeNetwork
  sql: FakeSql
  logger: Logger
  manager: CoreDeviceManager
  /** Log texts, optionally of one level, from the start or from `since`. */
  lines(level?: string, since?: number): string[]
  /** Log entries "level tag text". */
  entries(since?: number): string[]
  changes: () => number
}

/** A device manager over fake phones, a fake table and a hand-driven clock, its start-up done. */
export async function startManager(
  options: { rows?: DeviceRow[]; sql?: FakeSql; watch?: boolean } & Partial<DeviceManagerOptions> = {},
): Promise<Harness> {
  const clock = new ManualClock()
  const net = new FakeNetwork()
  const sql = options.sql ?? new FakeSql(options.rows)
  const logger = new Logger({ now: () => new Date(0), console: quiet })
  const manager = new CoreDeviceManager(logger, {
    openDatabase: async () => sql,
    loadSdk: async () => sdk,
    WebSocket: net.WebSocket,
    env: clock.env,
    runtime: clock.runtime,
    ...options,
  })
  let changes = 0
  if (options.watch !== false) manager.setOnChange(() => changes++)
  if (!sql.hold) await manager.dbReady
  await flush()
  return {
    clock,
    net,
    sql,
    logger,
    manager,
    lines: (level, since = 0) =>
      logger.logs.slice(since).filter((e) => !level || e.level === level).map((e) => e.content),
    entries: (since = 0) => logger.logs.slice(since).map((e) => `${e.level} ${e.tag} ${e.content}`),
    changes: () => changes,
  }
}

/** Runs a connection to its end, moving the clock as far as `ms` when it has not ended by itself. */
export async function settled<T>(clock: ManualClock, work: Promise<T>, ms = 0): Promise<T> {
  let done = false
  void work.finally(() => (done = true))
  await flush()
  if (!done && ms > 0) await clock.advance(ms)
  await flush()
  return work
}
