import type { DeviceDatabase, DeviceRow } from '../deviceTable'

export interface HeldStatement {
  query: string
  values: unknown[]
  release(): void
  fail(message?: string): void
}

/**
 * Table `devices` in memory, run by the statements the manager sends. With `hold` on,
 * each statement waits until the test releases or fails it, in any order.
 */
export class FakeSql implements DeviceDatabase {
  rows: DeviceRow[] = []
  readonly log: string[] = []
  hold = false
  readonly held: HeldStatement[] = []
  /** Statements that fail at once, by the start of their text. */
  failing: string[] = []

  constructor(rows: DeviceRow[] = []) {
    this.rows = rows.map((r) => ({ ...r }))
  }

  execute(query: string, values: unknown[] = []) {
    return this.run(query, values, () => {
      const affected = this.apply(query, values)
      return { rowsAffected: affected, lastInsertId: null }
    })
  }

  select<T>(query: string, values: unknown[] = []): Promise<T[]> {
    return this.run(query, values, () => {
      if (query !== 'SELECT * FROM devices') throw new Error(`unexpected query: ${query}`)
      return this.rows.map((r) => ({ ...r })) as T[]
    })
  }

  /** Releases the oldest held statement. */
  async releaseNext(): Promise<void> {
    const next = this.held.shift()
    if (!next) throw new Error('no statement is held')
    next.release()
  }

  private run<T>(query: string, values: unknown[], body: () => T): Promise<T> {
    this.log.push(query)
    const failure = this.failing.find((prefix) => query.startsWith(prefix))
    if (!this.hold) {
      return failure ? Promise.reject(new Error(`failed: ${failure}`)) : new Promise((resolve) => resolve(body()))
    }
    return new Promise<T>((resolve, reject) => {
      this.held.push({
        query,
        values,
        release: () => {
          if (failure) reject(new Error(`failed: ${failure}`))
          else resolve(body())
        },
        fail: (message = 'statement failed') => reject(new Error(message)),
      })
    })
  }

  private apply(query: string, values: unknown[]): number {
    if (query.startsWith('CREATE TABLE')) return 0
    if (query.startsWith('INSERT INTO devices')) {
      let n = 0
      for (let i = 0; i < values.length; i += 4) {
        const row = { ip: values[i], port: values[i + 1], label: values[i + 2], mode: values[i + 3] } as DeviceRow
        const at = this.rows.findIndex((r) => r.ip === row.ip)
        if (at >= 0) this.rows[at] = row
        else this.rows.push(row)
        n++
      }
      return n
    }
    if (query === 'DELETE FROM devices') {
      const n = this.rows.length
      this.rows = []
      return n
    }
    if (query.startsWith('DELETE FROM devices WHERE ip IN')) {
      const before = this.rows.length
      this.rows = this.rows.filter((r) => !values.includes(r.ip))
      return before - this.rows.length
    }
    if (query.startsWith('DELETE FROM devices WHERE ip NOT IN')) {
      const before = this.rows.length
      this.rows = this.rows.filter((r) => values.includes(r.ip))
      return before - this.rows.length
    }
    throw new Error(`unexpected statement: ${query}`)
  }
}
