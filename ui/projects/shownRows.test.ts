import { describe, expect, it } from 'vitest'
import { rowsToShow } from './shownRows'

type Row = { id: string; name: string; sdkVersion?: string }

describe('rowsToShow', () => {
  const shown: Row[] = [
    { id: '1', name: 'a', sdkVersion: '1.0.0' },
    { id: '2', name: 'b' },
  ]
  it.each([
    ['the same fields in new records', [{ id: '1', name: 'a', sdkVersion: '1.0.0' }, { id: '2', name: 'b' }], true],
    ['a field absent on one side and unset on the other', [{ id: '1', name: 'a', sdkVersion: '1.0.0' }, { id: '2', name: 'b', sdkVersion: undefined }], true],
    ['a changed field', [{ id: '1', name: 'a', sdkVersion: '1.1.0' }, { id: '2', name: 'b' }], false],
    ['a field gained', [{ id: '1', name: 'a', sdkVersion: '1.0.0' }, { id: '2', name: 'b', sdkVersion: '1.0.0' }], false],
    ['the same rows in another order', [{ id: '2', name: 'b' }, { id: '1', name: 'a', sdkVersion: '1.0.0' }], false],
    ['a row fewer', [{ id: '1', name: 'a', sdkVersion: '1.0.0' }], false],
    ['no rows', [], false],
  ])('%s', (_, read: Row[], kept) => {
    const next = rowsToShow(shown, read)
    expect(next === shown).toBe(kept)
    expect(next).toEqual(kept ? shown : read)
  })

  it('shows copies: a record the manager changes in place afterwards reads as a change', () => {
    const records: Row[] = [{ id: '1', name: 'a' }]
    const first = rowsToShow([], records)
    expect(first[0]).not.toBe(records[0])
    records[0].sdkVersion = '1.2.0'
    const second = rowsToShow(first, records)
    expect(second).not.toBe(first)
    expect(second).toEqual([{ id: '1', name: 'a', sdkVersion: '1.2.0' }])
  })
})
