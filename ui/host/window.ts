import { hostBridge, invoke } from './bridge'

/** Elements carrying this attribute move the window when pressed (the host's page script). */
export const DRAG_REGION_ATTRIBUTE = 'data-tavrin-drag-region'

/** The page's handle of its own window; every command names the window by its label. */
export class AppWindow {
  constructor(readonly label: string) {}

  minimize(): Promise<void> {
    return invoke('plugin:window|minimize', { label: this.label })
  }

  setAlwaysOnTop(value: boolean): Promise<void> {
    return invoke('plugin:window|set_always_on_top', { label: this.label, value })
  }

  isFullscreen(): Promise<boolean> {
    return invoke<boolean>('plugin:window|is_fullscreen', { label: this.label })
  }

  setFullscreen(value: boolean): Promise<void> {
    return invoke('plugin:window|set_fullscreen', { label: this.label, value })
  }

  close(): Promise<void> {
    return invoke('plugin:window|close', { label: this.label })
  }
}

/** The window this page lives in, from the label the host gave the page; asks the host nothing. */
export function getCurrent(): AppWindow {
  return new AppWindow(hostBridge().metadata.currentWindow.label)
}
