import { describe, expect, it } from 'vitest'
import { buildVersionInfo, compareSemver, findApkPath, normalizeVersion, parseVersionList } from './versions'

describe('versions', () => {
  it.each([
    ['  ^1.2.3 ', '1.2.3'],
    ['~^1.0.0', '^1.0.0'],
    ['>=1.0.0', '>=1.0.0'],
    [undefined, ''],
    [null, ''],
  ])('normalizeVersion(%j) is %j', (v, want) => {
    expect(normalizeVersion(v)).toBe(want)
  })

  it.each([
    ['1.2', '1.2.0', 0],
    ['1.10.0', '1.9.0', 1],
    ['', '0.0.1', -1],
    ['0.0.1', '', 1],
    ['', '', 0],
    ['1.2.3-beta.1', '1.2.3', 1],
    ['x.1', '0.1', 0],
    ['^2.0.0', '~1.9.9', 1],
  ])('compareSemver(%j, %j) is %d', (a, b, want) => {
    expect(compareSemver(a, b)).toBe(want)
  })

  it.each([
    ['^1.0.0', '1.1.0', { currentVersion: '1.0.0', latestVersion: '1.1.0', canUpdate: true }],
    [null, '1.1.0', { latestVersion: '1.1.0', canUpdate: false }],
    ['1.1.0', null, { currentVersion: '1.1.0', canUpdate: false }],
    ['2.0.0', '1.1.0', { currentVersion: '2.0.0', latestVersion: '1.1.0', canUpdate: false }],
  ])('buildVersionInfo(%j, %j)', (c, l, want) => {
    expect(buildVersionInfo(c, l)).toEqual(want)
  })

  it.each([
    ['[\n  "1.0.0",\n  "1.1.0"\n]\n', ['1.1.0', '1.0.0']],
    ['"1.0.0"\n', ['1.0.0']],
    ['npm error 404', []],
    ['', []],
  ])('parseVersionList(%j)', (out, want) => {
    expect(parseVersionList(out)).toEqual(want)
  })

  it.each([
    ['APK: C:\\out\\app.apk\n', '', 'C:\\out\\app.apk'],
    ['APK:\n/out/next-line.apk\n', '', '/out/next-line.apk'],
    ['APK: /a.apk/b.apk and more\n', '', '/a.apk/b.apk'],
    ['APK: /out/APP.APK\n', '', null],
    ['apk: /out/app.apk\n', '', null],
    ['done\n', 'APK: /err/app.apk\n', '/err/app.apk'],
    ['nothing\n', '', null],
  ])('findApkPath(%j, %j)', (out, err, want) => {
    expect(findApkPath(out, err)).toBe(want)
  })
})
