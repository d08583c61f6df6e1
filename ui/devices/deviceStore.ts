import { shallowRef, triggerRef, type ShallowRef } from 'vue'
import type { CoreDeviceManager, DeviceRecord } from './deviceManager'

/**
 * The pages' observable mirror of the device manager. The holders are shallow: the
 * records in them are the manager's own objects, changed in place by the manager, so
 * each change notification replaces the map and re-triggers the current device.
 */
export class DeviceStore {
  private readonly devices: ShallowRef<Map<string, DeviceRecord>>
  private readonly currentDevice: ShallowRef<DeviceRecord | null>

  constructor(private readonly manager: CoreDeviceManager) {
    this.devices = shallowRef(manager.getDeviceMap())
    this.currentDevice = shallowRef(manager.getCurrentDevice())
    manager.setOnChange(() => this.refresh())
  }

  private refresh(): void {
    this.devices.value = this.manager.getDeviceMap()
    this.currentDevice.value = this.manager.getCurrentDevice()
    // The same record may have changed inside (online state, device object).
    triggerRef(this.currentDevice)
  }

  connectToDevice(ip: string, port: number | null | undefined, label: string, mode = 'accessibility'): Promise<boolean> {
    return this.manager.connectToDevice(ip, port, label, mode)
  }

  disconnectDevice(ip: string): void {
    this.manager.disconnectDevice(ip)
  }

  removeDevice(ip: string): void {
    this.manager.removeDevice(ip)
  }

  reconnectDevice(ip: string): Promise<boolean> {
    return this.manager.reconnectDevice(ip)
  }

  changeDeviceMode(ip: string, mode: string): Promise<boolean> {
    return this.manager.changeDeviceMode(ip, mode)
  }

  selectDevice(ip: string): boolean {
    return this.manager.selectDevice(ip)
  }

  /** The records of the mirror, in list order. */
  getDeviceList(): DeviceRecord[] {
    return [...this.devices.value.values()]
  }

  /** The holder itself: its value at the moment of a request is the device to act on (may be offline, may have no device object). */
  getCurrentDevice(): Readonly<ShallowRef<DeviceRecord | null>> {
    return this.currentDevice
  }

  getDevices(): Readonly<ShallowRef<Map<string, DeviceRecord>>> {
    return this.devices
  }
}
