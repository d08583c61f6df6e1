import { afterEach, describe, expect, it } from 'vitest'
import { SqlDatabase } from './sql'
import { FakeBridge } from './testing/fakeBridge'

afterEach(() => FakeBridge.uninstall())

describe('SqlDatabase', () => {
  const db = SqlDatabase.get('sqlite:tavrin.db')
  it.each<[string, () => Promise<unknown>, string, unknown, unknown, unknown]>([
    ['load', () => SqlDatabase.load('sqlite:tavrin.db'), 'plugin:sql|load', { db: 'sqlite:tavrin.db' }, 'sqlite:tavrin.db', { path: 'sqlite:tavrin.db' }],
    [
      'execute with values',
      () => db.execute('INSERT INTO devices VALUES (?, ?)', ['127.0.0.7', 19010]),
      'plugin:sql|execute',
      { db: 'sqlite:tavrin.db', query: 'INSERT INTO devices VALUES (?, ?)', values: ['127.0.0.7', 19010] },
      [1, 7],
      { rowsAffected: 1, lastInsertId: 7 },
    ],
    [
      'execute without values',
      () => db.execute('DELETE FROM devices'),
      'plugin:sql|execute',
      { db: 'sqlite:tavrin.db', query: 'DELETE FROM devices', values: [] },
      [0, 3],
      { rowsAffected: 0, lastInsertId: 3 },
    ],
    [
      'select',
      () => db.select('SELECT * FROM devices WHERE ip = ?', ['127.0.0.7']),
      'plugin:sql|select',
      { db: 'sqlite:tavrin.db', query: 'SELECT * FROM devices WHERE ip = ?', values: ['127.0.0.7'] },
      [{ ip: '127.0.0.7', online: 1 }],
      [{ ip: '127.0.0.7', online: 1 }],
    ],
    ['select nothing', () => db.select('SELECT 1 WHERE 0'), 'plugin:sql|select', { db: 'sqlite:tavrin.db', query: 'SELECT 1 WHERE 0', values: [] }, [], []],
    ['close', () => db.close(), 'plugin:sql|close', { db: 'sqlite:tavrin.db' }, true, true],
    ['close another', () => db.close('sqlite:b.db'), 'plugin:sql|close', { db: 'sqlite:b.db' }, true, true],
  ])('%s', async (_name, call, cmd, args, answer, want) => {
    const bridge = new FakeBridge().install().answer(cmd, () => answer)
    const got = await call()
    expect(bridge.sent).toEqual([{ cmd, args, options: undefined }])
    if (got instanceof SqlDatabase) expect({ ...got }).toEqual(want)
    else expect(got).toEqual(want)
  })

  it('get asks the host nothing; errors come through as the host text', async () => {
    const bridge = new FakeBridge().install()
    expect(SqlDatabase.get('sqlite:x.db').path).toBe('sqlite:x.db')
    expect(bridge.sent).toEqual([])
    bridge.answer('plugin:sql|select', () => {
      throw 'database sqlite:x.db not loaded'
    })
    await expect(SqlDatabase.get('sqlite:x.db').select('SELECT 1')).rejects.toBe('database sqlite:x.db not loaded')
  })
})
