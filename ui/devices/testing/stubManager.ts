import { markRaw } from 'vue'
import type { CoreDeviceManager, DeviceRecord } from '../deviceManager'
import { DeviceStore } from '../deviceStore'

/**
 * A device manager stand-in for page tests: records in a map, a current address, and
 * each operation recorded; connection results come from `results` (true when empty).
 */
export class StubManager {
  records = new Map<string, DeviceRecord>()
  current: string | null = null
  calls: string[] = []
  results: boolean[] = []
  private onChange: () => void = () => {}

  add(ip: string, label: string, onLine: boolean, mode = 'accessibility', port = 19010): DeviceRecord {
    const record = markRaw({ ip, port, label, mode, onLine, android: null })
    this.records.set(ip, record)
    this.onChange()
    return record
  }

  setOnChange(callback: () => void) {
    this.onChange = callback
    callback()
  }
  notify() {
    this.onChange()
  }
  getDeviceMap() {
    return new Map(this.records)
  }
  getCurrentDevice() {
    return this.current === null ? null : (this.records.get(this.current) ?? null)
  }
  private async result(call: string) {
    this.calls.push(call)
    return this.results.shift() ?? true
  }
  connectToDevice(ip: string, port: number | null | undefined, label: string, mode = 'accessibility') {
    return this.result(`connect ${ip} ${port} ${label} ${mode}`)
  }
  reconnectDevice(ip: string) {
    return this.result(`reconnect ${ip}`)
  }
  changeDeviceMode(ip: string, mode: string) {
    return this.result(`mode ${ip} ${mode}`)
  }
  disconnectDevice(ip: string) {
    this.calls.push(`disconnect ${ip}`)
  }
  removeDevice(ip: string) {
    this.calls.push(`remove ${ip}`)
    this.records.delete(ip)
    this.onChange()
  }
  selectDevice(ip: string) {
    this.calls.push(`select ${ip}`)
    if (!this.records.has(ip)) return false
    this.current = ip
    this.onChange()
    return true
  }

  store(): DeviceStore {
    return new DeviceStore(this as unknown as CoreDeviceManager)
  }
}
