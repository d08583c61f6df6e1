import { invoke } from './bridge'

/** A value bound to one positional "?" of a statement. */
export type SqlValue = string | number | boolean | null | SqlValue[] | { [key: string]: SqlValue }

export interface QueryResult {
  rowsAffected: number
  /** The last row id inserted on the connection that ran the statement (0 when none). */
  lastInsertId: number
}

/** The page's handle of one host database, named by its connection string ("sqlite:tavrin.db"). */
export class SqlDatabase {
  constructor(readonly path: string) {}

  /** Opens (creating when missing) the database; the handle takes the name the host answers. */
  static async load(db: string): Promise<SqlDatabase> {
    return new SqlDatabase(await invoke<string>('plugin:sql|load', { db }))
  }

  /** A handle of a database loaded earlier; asks the host nothing. */
  static get(db: string): SqlDatabase {
    return new SqlDatabase(db)
  }

  async execute(query: string, values: SqlValue[] = []): Promise<QueryResult> {
    const [rowsAffected, lastInsertId] = await invoke<[number, number]>('plugin:sql|execute', {
      db: this.path,
      query,
      values,
    })
    return { lastInsertId, rowsAffected }
  }

  /** Rows as objects keyed by column name; values as SQLite stored them (BOOLEAN columns answer 1 and 0). */
  select<T = Record<string, unknown>>(query: string, values: SqlValue[] = []): Promise<T[]> {
    return invoke<T[]>('plugin:sql|select', { db: this.path, query, values })
  }

  /** Closes this database's pool, or the one named. */
  close(db: string = this.path): Promise<boolean> {
    return invoke<boolean>('plugin:sql|close', { db })
  }
}
