// Table `devices`: the statements the device manager runs on it. Each statement is one
// unit of work: the host lends pooled connections, so no transaction spans two calls.

/** What the manager needs of the page's database handle. */
export interface DeviceDatabase {
  execute(query: string, values?: unknown[]): Promise<{ rowsAffected: number; lastInsertId?: number | null }>
  select<T>(query: string, values?: unknown[]): Promise<T[]>
}

/** The stored fields of one device. */
export interface DeviceRow {
  ip: string
  port: number
  label: string
  mode: string
}

export const DATABASE_NAME = 'sqlite:tavrin.db'

export const CREATE_DEVICES =
  'CREATE TABLE IF NOT EXISTS devices (ip TEXT PRIMARY KEY, port INTEGER NOT NULL, label TEXT NOT NULL, mode TEXT NOT NULL)'

export const SELECT_DEVICES = 'SELECT * FROM devices'

const DELETE_ALL = 'DELETE FROM devices'

/** One statement that writes every row: new ones are added, known addresses updated in place. */
export function upsertStatement(rows: readonly DeviceRow[]): { query: string; values: unknown[] } {
  const tuples = rows.map(() => '(?, ?, ?, ?)').join(', ')
  return {
    query:
      `INSERT INTO devices (ip, port, label, mode) VALUES ${tuples} ` +
      'ON CONFLICT(ip) DO UPDATE SET port = excluded.port, label = excluded.label, mode = excluded.mode',
    values: rows.flatMap((row) => [row.ip, row.port, row.label, row.mode]),
  }
}

/** Drops the rows whose address is not in the list (all rows for an empty list). */
export function pruneStatement(rows: readonly DeviceRow[]): { query: string; values: unknown[] } {
  if (rows.length === 0) return { query: DELETE_ALL, values: [] }
  return {
    query: `DELETE FROM devices WHERE ip NOT IN (${rows.map(() => '?').join(', ')})`,
    values: rows.map((row) => row.ip),
  }
}

/** Drops the rows of the given addresses (for a list known to be incomplete). */
export function deleteStatement(ips: readonly string[]): { query: string; values: unknown[] } {
  return { query: `DELETE FROM devices WHERE ip IN (${ips.map(() => '?').join(', ')})`, values: [...ips] }
}
