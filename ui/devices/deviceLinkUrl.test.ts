import { describe, expect, it } from 'vitest'
import { deviceLinkUrl } from './deviceLinkUrl'
import { checkedPackageName } from './packageName'

describe('deviceLinkUrl', () => {
  it.each([
    ['127.0.0.5', 19010, '/wsSys', 'ws://127.0.0.5:19010/wsSys'],
    ['Phone-1.local', 19011, '/wsApp', 'ws://Phone-1.local:19011/wsApp'],
    ['[::1]', 80, '/wsApp', 'ws://[::1]:80/wsApp'],
    ['[0:0::1]', 1, '/wsSys', 'ws://[0:0::1]:1/wsSys'],
    ['127.0.0.2', 65535, '/wsSys', 'ws://127.0.0.2:65535/wsSys'],
  ] as const)('accepts %s:%i', (ip, port, path, url) => {
    expect(deviceLinkUrl(ip, port, path)).toBe(url)
  })

  it.each([
    ['127.1', 19010, '无效的设备地址: 127.1'],
    ['127.0.0.\n5', 19010, '无效的设备地址: 127.0.0.\n5'],
    ['exam%70le.com', 19010, '无效的设备地址: exam%70le.com'],
    ['[::1]:99', 19010, '无效的设备地址: [::1]:99'],
    ['a:b@127.0.0.5', 19010, '无效的设备地址: a:b@127.0.0.5'],
    ['127.0.0.5', -1, '无效的端口: -1'],
  ])('refuses %j with port %j', (ip, port, message) => {
    expect(() => deviceLinkUrl(ip, port, '/wsSys')).toThrow(message)
  })
})

describe('checkedPackageName', () => {
  it.each(['com.tavrin.app', 'a', 'A_1.b2_c'])('passes %j', (name) => expect(checkedPackageName(name)).toBe(name))
  it.each([['com.tavrin\n'], ['\ncom.tavrin'], ['com.'], ['.com'], ['com/x'], [''], [{}]])('refuses %j', (name) => {
    expect(() => checkedPackageName(name)).toThrow(/^包名格式无效: /)
  })
})
